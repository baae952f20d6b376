/*
 * Builds archives in memory with ArchiveWriter and checks them from both sides: unzip, zipinfo and
 * Python's zipfile judge the bytes as outside readers, and ArchiveReader must give back what was
 * put in. On the usual path add() takes a name, a method, a time and a callable that opens the
 * content, finish() uses up the writer and passes the bytes to a sink that appends them to a
 * string, and spit() saves that string in a temporary directory for the tools. Most failures are
 * compared by their full text, so a reworded message fails a test too.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <sstream>

#include "zip/archive_reader.hpp"
#include "zip/archive_writer.hpp"
#include "zip_fixtures.hpp"

namespace tf::test {
namespace {

using zip::ArchiveWriter;
using zip::Method;

// Runs a test in a time zone of the test's choosing.
class ScopedTimeZone {
public:
    // The old value is copied before setenv, because getenv points into the environment and setenv
    // may overwrite or free what it points to. TZ belongs to the whole process, so no other thread
    // may use the environment or local time while this object changes it.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        // An unset TZ means the system's default zone and an empty one means UTC, so a variable
        // that was absent is removed again, not set to an empty string.
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

// An entry's file: a memory file holding s, opened anew for each read.
ArchiveWriter::Content bytes_of(std::string s) {
    // The lambda holds its own copy of s, so the content is still there when finish() runs, long
    // after the caller's temporary is gone.
    return [s]() -> Result<Fd> {
        Fd fd(::memfd_create("entry", MFD_CLOEXEC));
        if (!fd.ok()) return fail(AppError::io_errno(errno));
        TF_TRY(write_all(fd.get(), s));
        // Writing leaves the position at the end of the file; without the rewind a plain read
        // would find nothing.
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) return fail(AppError::io_errno(errno));
        return fd;
    };
}

// The archive's bytes as the writer hands them on.
zip::ArchiveSink into(std::string& out) {
    // out is captured by reference and must outlive the sink. Appending lets the archive arrive in
    // any number of pieces.
    return [&out](std::string_view bytes) -> Status {
        out.append(bytes);
        return {};
    };
}

// The parse result is dereferenced unchecked, so the argument must be a valid RFC 3339 time.
TimePoint at(std::string_view rfc3339) { return *parse_rfc3339(rfc3339); }

TEST(ZipWriter, ArchivesOpenInUnzipToolsWithUtcTimesAndPlainFileModes) {
    // Half-hour offset and summer time: a time converted through local time
    // would show, and 02:30 on 10 March 2024 does not exist there at all.
    ScopedTimeZone tz("America/St_Johns");
    std::string binary;
    // 31 is odd, so its multiples modulo 256 (0, 31, 62, ...) pass through all 256 byte values
    // before they repeat: the content holds NULs, line-end bytes and bytes above 127.
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 31 % 256);
    struct Case {
        std::string name;
        Method method;
        const char* time;
        std::string content;
        const char* zipinfo;  // mode, method, yyyymmdd.hhmmss in UTC, name
        // Expected state of flag bit 0x800, which marks a name as UTF-8; a name in plain ASCII
        // goes without it.
        bool utf8_flag;
    };
    // DOS times count in steps of two seconds and begin in 1980. So 23:30:11.900 is expected as
    // 23:30:10, 23:30:12 stays as it is, and the time in 1975 is raised to 1980-01-01 00:00:00.
    const Case cases[] = {
        {"project.json", Method::Deflate, "2024-07-01T23:30:11.900+00:00", "{\n  \"id\": \"p1\"\n}",
         "-rw-r--r-- defN 20240701.233010 project.json", false},
        {"notes/n1.md", Method::Deflate, "2024-03-10T02:30:00Z", "# Notes\r\nswatch first\n",
         "-rw-r--r-- defN 20240310.023000 notes/n1.md", false},
        {"patterns/p1/M\xc3\xbctze.pdf", Method::Stored, "2024-07-01T23:30:12Z", binary,
         "-rw-r--r-- stor 20240701.233012 patterns/p1/M\xc3\xbctze.pdf", true},
        {"old.txt", Method::Deflate, "1975-06-01T12:00:00Z", "before DOS times began",
         "-rw-r--r-- defN 19800101.000000 old.txt", false},
    };
    auto writer = ArchiveWriter::create();
    ASSERT_TRUE(writer);
    for (const auto& c : cases) ASSERT_TRUE(writer->add(c.name, c.method, at(c.time), bytes_of(c.content)));
    std::string zip;
    // finish() is called on an rvalue because it consumes the writer. Its value on success is the
    // archive's length, compared below with what the sink received.
    auto archive = std::move(*writer).finish(into(zip));
    ASSERT_TRUE(archive) << archive.error().text();

    TempDir dir;
    EXPECT_EQ(*archive, zip.size());
    spit(dir / "out.zip", zip);

    Ran test = run_in(dir.path(), "unzip -t out.zip");
    EXPECT_EQ(test.status, 0) << test.out;

    // zipinfo -T: "-rw-r--r--  6.3 unx  5012 b- defN 20240701.233010 project.json"
    Ran info = run_in(dir.path(), "zipinfo -T out.zip");
    ASSERT_EQ(info.status, 0) << info.out;
    std::vector<std::string> rows;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        // A regular file's row starts with the '-' of its mode string; the header and totals lines
        // do not, and are skipped.
        if (!line.starts_with("-")) continue;
        std::istringstream f(line);
        std::string mode, version, os, size, kind, method, time, name;
        // The seven columns before the name contain no spaces. std::ws drops the gap after the
        // time, and getline then takes the rest of the row, so a name with spaces would stay
        // whole.
        f >> mode >> version >> os >> size >> kind >> method >> time >> std::ws;
        std::getline(f, name);
        rows.push_back(mode + " " + method + " " + time + " " + name);
    }
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.zipinfo);
    // Comparing the whole vectors also checks the number of entries and that they are listed in
    // the order in which they were added.
    EXPECT_EQ(rows, expected);

    // The general-purpose flags as a second reader sees them: UTF-8 only where needed.
    Ran flags = run_in(dir.path(),
                       "/usr/bin/python3 -c \"import zipfile\n"
                       "for i in zipfile.ZipFile('out.zip').infolist(): print(bool(i.flag_bits & 0x800), i.create_system)\"");
    ASSERT_EQ(flags.status, 0) << flags.out;
    std::string expected_flags;
    // System code 3 is Unix. It tells readers that the entry's attributes carry Unix mode bits,
    // which is where the -rw-r--r-- above comes from.
    for (const auto& c : cases) expected_flags += (c.utf8_flag ? "True 3\n" : "False 3\n");
    EXPECT_EQ(flags.out, expected_flags);

    auto reader = zip::ArchiveReader::open(to_bytes(zip));
    ASSERT_TRUE(reader);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reader->entries()[i].name, cases[i].name);
        auto open = reader->open_entry(i);
        ASSERT_TRUE(open);
        auto bytes = std::move(*open).read();
        ASSERT_TRUE(bytes) << bytes.error().text();
        // A mismatch under EXPECT_TRUE prints the expression and the entry's name; EXPECT_EQ would
        // dump up to 5000 bytes of binary.
        EXPECT_TRUE(to_string(*bytes) == cases[i].content) << cases[i].name;
    }
}

// The two kinds of failure come at different times: add() refuses a bad name at once, while
// content that cannot be opened is accepted by add() and reported by finish().
TEST(ZipWriter, RefusalsAndFailures) {
    const TimePoint t = at("2024-07-01T10:00:00Z");
    {
        auto w = ArchiveWriter::create();
        ASSERT_TRUE(w->add("patterns/p1/meta.json", Method::Stored, t, bytes_of("{}")));
        auto again = w->add("patterns/p1/meta.json", Method::Stored, t, bytes_of("{}"));
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text(), "ZIP error: File already exists: patterns/p1/meta.json");
        // The explicit length keeps the NUL inside the name; built from the bare literal, the
        // string would end after "a" and test nothing.
        auto nul = w->add(std::string("a\0b", 3), Method::Stored, t, bytes_of("x"));
        ASSERT_FALSE(nul);
        EXPECT_EQ(nul.error().kind(), AppError::Kind::Zip);
    }
    {
        // A file that cannot be read fails the archive with that read's own error.
        auto w = ArchiveWriter::create();
        ASSERT_TRUE(w->add("project.json", Method::Deflate, t, bytes_of("{}")));
        ASSERT_TRUE(w->add("counters.json", Method::Deflate, t,
                           [] { return Result<Fd>(fail(AppError::io("Permission denied (os error 13)"))); }));
        std::string zip;
        auto finished = std::move(*w).finish(into(zip));
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().text(), "IO error: Permission denied (os error 13)");
    }
}

// Files larger than a slice are written as they are read, their CRC-32 and
// sizes in a data descriptor after the data; smaller ones carry them in
// their local headers. Every reader finds the same bytes either way.
TEST(ZipWriter, FilesLargerThanASliceStreamIntoTheArchive) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937_64 rng(3);
    // Two full slices and 17 bytes, so the last slice is only partly filled.
    std::string noise(2 * zip::kSliceBytes + 17, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    // Repetitive text shrinks well under Deflate and random bytes do not, so the streamed Deflate
    // entries cover both small output and output about as large as its input.
    std::string text;
    while (text.size() < 3 * zip::kSliceBytes) text += "Row " + std::to_string(rng() % 200) + ": k2, p2, yo.\n";
    struct Case {
        std::string name;
        Method method;
        std::string content;
        bool descriptor;
    };
    // The boundary is tried from both sides: a file of exactly kSliceBytes has no descriptor, and
    // one byte more gets one. The small last entry checks that an entry placed after streamed ones
    // is still found and read.
    const Case cases[] = {
        {"project.json", Method::Deflate, "{}", false},
        {"patterns/p/exact.pdf", Method::Stored, noise.substr(0, zip::kSliceBytes), false},
        {"patterns/p/chart.pdf", Method::Stored, noise, true},
        {"notes/long.md", Method::Deflate, text, true},
        {"notes/noise.md", Method::Deflate, noise.substr(0, zip::kSliceBytes + 1), true},
        {"timer.json", Method::Deflate, "{\"after\":true}", false},
    };
    auto writer = ArchiveWriter::create();
    ASSERT_TRUE(writer);
    for (const auto& c : cases)
        ASSERT_TRUE(writer->add(c.name, c.method, at("2024-07-01T10:00:00Z"), bytes_of(c.content)));
    std::string zip;
    auto archive = std::move(*writer).finish(into(zip));
    ASSERT_TRUE(archive) << archive.error().text();
    EXPECT_EQ(*archive, zip.size());

    TempDir dir;
    spit(dir / "out.zip", zip);
    Ran test = run_in(dir.path(), "unzip -t out.zip");
    EXPECT_EQ(test.status, 0) << test.out;
    Ran flags = run_in(dir.path(),
                       "/usr/bin/python3 -c \"import zipfile\n"
                       "z = zipfile.ZipFile('out.zip')\n"
                       "assert z.testzip() is None\n"
                       "for i in z.infolist(): print(i.filename, bool(i.flag_bits & 8), i.compress_type)\"");
    // The status covers the Python assert too: testzip() returns the name of the first entry with
    // a bad CRC, and anything but None ends the script with an error.
    ASSERT_EQ(flags.status, 0) << flags.out;
    // Flag bit 3 (value 8) announces a data descriptor; compression type 0 is stored and 8 is
    // deflate. The exact slice gives "patterns/p/exact.pdf False 0", the longer chart
    // "patterns/p/chart.pdf True 0".
    std::string expected_flags;
    for (const auto& c : cases)
        expected_flags += c.name + (c.descriptor ? " True " : " False ") + (c.method == Method::Stored ? "0\n" : "8\n");
    EXPECT_EQ(flags.out, expected_flags);

    auto reader = zip::ArchiveReader::open(to_bytes(zip));
    ASSERT_TRUE(reader);
    // This must stop the test on a mismatch, because the loop below uses the positions in cases to
    // index the reader.
    ASSERT_EQ(reader->entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto open = reader->open_entry(i);
        ASSERT_TRUE(open) << cases[i].name;
        auto bytes = std::move(*open).read();
        ASSERT_TRUE(bytes) << bytes.error().text();
        EXPECT_TRUE(to_string(*bytes) == cases[i].content) << cases[i].name;
    }
}

// A file that an entry without 64-bit fields cannot hold fails the archive
// before any of it is read (the file is sparse: nothing is on the disk).
TEST(ZipWriter, AFileOfFourGibibytesFailsBeforeItIsRead) {
    TempDir dir;
    const auto big = dir / "big.pdf";
    spit(big, "");
    // One byte over the limit is the smallest size that has to be refused.
    std::filesystem::resize_file(big, zip::kMaxStoredEntryBytes + 1);
    // The limit applies to the size before compression, so Deflate is refused as well, although a
    // sparse file reads as zeros and would shrink to far less.
    for (Method method : {Method::Stored, Method::Deflate}) {
        auto w = ArchiveWriter::create();
        ASSERT_TRUE(w->add("project.json", Method::Deflate, at("2024-07-01T10:00:00Z"), bytes_of("{}")));
        ASSERT_TRUE(w->add("patterns/p/big.pdf", method, at("2024-07-01T10:00:00Z"),
                           [&] { return DiskStorage().open_read(big); }));
        std::string zip;
        auto finished = std::move(*w).finish(into(zip));
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().text(),
                  "IO error: patterns/p/big.pdf is too large for a zip entry without 64-bit fields");
        // The small first entry may have reached the sink before the failure, so the output need
        // not be empty. Even deflated, 4 GiB of zeros would take about 4 MB, so this bound shows
        // that none of the big file was streamed.
        EXPECT_LT(zip.size(), 1024u);
    }
}

// 65535 entries is the most that the end record counts without 64-bit
// fields; that count is also the value by which a Zip64 archive says to
// look further, and readers take it as it is when there is no further.
TEST(ZipWriter, SixtyFiveThousandFiveHundredAndThirtyFiveEntriesAndNoMore) {
    auto w = ArchiveWriter::create();
    const TimePoint t = at("2024-07-01T10:00:00Z");
    // The entries run from n/0 to n/65534 and each holds its own number as text, so an entry can
    // be matched to its content.
    for (std::uint64_t i = 0; i < zip::kMaxArchiveEntries; ++i)
        ASSERT_TRUE(w->add("n/" + std::to_string(i), Method::Stored, t, bytes_of(std::to_string(i))));
    // The refused entry must not spoil the writer: finish() below still has to deliver the 65535
    // accepted before it.
    auto one_more = w->add("n/last", Method::Stored, t, bytes_of("x"));
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error().text(), "ZIP error: an archive without 64-bit fields holds at most 65535 entries");

    std::string zip;
    ASSERT_TRUE(std::move(*w).finish(into(zip)));
    TempDir dir;
    spit(dir / "many.zip", zip);
    Ran test = run_in(dir.path(), "unzip -tq many.zip");
    EXPECT_EQ(test.status, 0) << test.out;
    Ran py = run_in(dir.path(),
                    "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('many.zip'); "
                    "print(len(z.infolist()), z.read('n/65534').decode())\"");
    // The first number is the count of entries. The second is the content of the last one added,
    // so its offset, the largest in the directory, must be right as well.
    EXPECT_EQ(py.out, "65535 65534\n");
    auto reader = zip::ArchiveReader::open(to_bytes(zip));
    ASSERT_TRUE(reader) << reader.error().text();
    EXPECT_EQ(reader->entries().size(), zip::kMaxArchiveEntries);
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsStillAZipFile) {
    auto w = ArchiveWriter::create();
    std::string zip;
    auto archive = std::move(*w).finish(into(zip));
    ASSERT_TRUE(archive);
    // 22 bytes is the end-of-central-directory record on its own, without a comment: there are no
    // local headers and no directory entries before it.
    EXPECT_EQ(zip.size(), 22u);

    TempDir dir;
    spit(dir / "empty.zip", zip);
    Ran py = run_in(dir.path(), "/usr/bin/python3 -c \"import zipfile; print(len(zipfile.ZipFile('empty.zip').infolist()))\"");
    EXPECT_EQ(py.out, "0\n");
    Ran info = run_in(dir.path(), "zipinfo empty.zip");
    EXPECT_NE(info.out.find("Empty zipfile"), std::string::npos) << info.out;
    auto reader = zip::ArchiveReader::open(to_bytes(zip));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->entries().empty());
}

}  // namespace
}  // namespace tf::test
