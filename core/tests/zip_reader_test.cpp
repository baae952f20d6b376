/*
 * Checks that the zip reader gives back the exact bytes of entries in seven compression methods,
 * and that damaged, oversized or hostile archives fail with a known kind or text of error. An
 * archive comes from a command-line tool or from build_zip, is opened from memory or from a
 * descriptor, and its entry is then opened and read in a second and third step, so a test can pin
 * down which step fails. Three tests share the table of methods; each writes pattern.bin into a
 * temporary directory before asking the table for an archive. The tests need /usr/bin/python3, 7z
 * and zip on the machine. Unsafe names and the Deflate64 decoder are also tested directly, without
 * an archive.
 */
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <functional>
#include <random>

#include "zip/archive_reader.hpp"
#include "zip/decoders.hpp"
#include "zip/entry_name.hpp"
#include "zip_fixtures.hpp"

namespace tf::test {
namespace {

using zip::ArchiveReader;

// Sizes the buffer for zstd's worst case, so the one-shot call has room, then cuts the string to
// the length the call returned.
std::string zstd_compress(const std::string& s) {
    std::string out(ZSTD_compressBound(s.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), s.data(), s.size(), 3));
    return out;
}

// Joins both steps, so a failure here may come from opening the entry or from reading it. Tests
// that must tell them apart call open_entry themselves. Reading uses up the open entry, hence the
// move.
Result<Bytes> read_entry(const ArchiveReader& r, std::size_t i) {
    TF_TRY_ASSIGN(auto open, r.open_entry(i));
    return std::move(open).read();
}

// For archives that must open. It returns a value, so it can't use ASSERT; the exception ends the
// running test and carries the reader's error text.
ArchiveReader open_or_die(const std::string& zip) {
    auto r = ArchiveReader::open(to_bytes(zip));
    if (!r) throw std::runtime_error(r.error().text());
    return std::move(*r);
}

// One archive of pattern.bin per method, each made by a tool that writes it.
struct MethodCase {
    const char* label;
    std::uint16_t method;
    // Called with pattern.bin already in the directory and with the same bytes as `content`.
    // Tool-made cases read the file and ignore the string; the Zstandard case does the reverse, so
    // the two must agree.
    std::function<std::string(const TempDir&, const std::string& content)> make;
};

// The command runs inside the test's directory and must leave its result in m.zip there. The
// string is captured by value because the returned function outlives this call.
std::function<std::string(const TempDir&, const std::string&)> by_tool(std::string cmd) {
    return [cmd](const TempDir& dir, const std::string&) {
        Ran r = run_in(dir.path(), cmd);
        EXPECT_EQ(r.status, 0) << cmd << "\n" << r.out;
        return slurp(dir / "m.zip");
    };
}

// Python's zipfile uses the zip format's own method numbers for its compression constants, so 8
// here gives an entry whose method reads 8. The directory of the archive is written when the
// ZipFile object goes away and closes itself.
std::string python_zip(int method) {
    return "/usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('m.zip', 'w', compression=" +
           std::to_string(method) + ").write('pattern.bin')\"";
}

const std::vector<MethodCase>& method_cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<MethodCase> cases = {
        {"Stored", 0, by_tool(python_zip(0))},
        {"Deflate", 8, by_tool(python_zip(8))},
        {"BZIP2", 12, by_tool(python_zip(12))},
        {"LZMA", 14, by_tool(python_zip(14))},
        {"Deflate64", 9, by_tool("7z a -tzip -mm=Deflate64 -mx=9 m.zip pattern.bin")},
        {"XZ", 95, by_tool("7z a -tzip -mm=XZ m.zip pattern.bin")},
        {"Zstandard", 93,
         [](const TempDir&, const std::string& content) {
             return build_zip({{"pattern.bin", 93, zstd_compress(content), crc_of(content), content.size(), {}}});
         }},
    };
    return cases;
}

TEST(ZipReader, EveryMethodGivesBackTheBytesAndChecksSizeAndCrc) {
    const std::string content = sample_content();
    for (const auto& c : method_cases()) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        spit(dir / "pattern.bin", content);
        const std::string zip = c.make(dir, content);
        auto reader = open_or_die(zip);
        ASSERT_EQ(reader.entries().size(), 1u);
        const auto& e = reader.entries()[0];
        EXPECT_EQ(e.name, "pattern.bin");
        EXPECT_EQ(e.method, c.method);
        EXPECT_FALSE(e.encrypted);
        // The content is about 2 KB of text and two equal 49152-byte blocks of noise. Noise
        // doesn't shrink by itself and the text can save 2 KB at most, so saving over 40000 bytes
        // proves that the second block was coded as matches into the first.
        if (c.method == 9) {  // the fixture reaches back past 32 KiB, as only Deflate64 can
            EXPECT_LT(e.compressed_size, content.size() - 40000);
        }
        auto bytes = read_entry(reader, 0);
        ASSERT_TRUE(bytes) << bytes.error().text();
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print some 100 KB of binary data.
        EXPECT_TRUE(to_string(*bytes) == content);

        // Damaged copies open like the intact one and fail while read.
        struct Damage {
            const char* what;
            CentralField field;
            std::uint32_t value;
        };
        // Each case alters one field of the central directory and leaves the local header and the
        // data alone. Flipping the lowest bit gives a CRC that surely differs; half the size makes
        // the data run over, and 1000 bytes more makes it end early.
        const Damage damages[] = {
            {"CRC-32", kCrc, e.crc32 ^ 0x1},
            {"declared size too small", kSize, static_cast<std::uint32_t>(content.size() / 2)},
            {"declared size too large", kSize, static_cast<std::uint32_t>(content.size() + 1000)},
        };
        for (const auto& d : damages) {
            SCOPED_TRACE(d.what);
            std::string damaged = zip;
            set_central_field(damaged, d.field, d.value);
            auto r = open_or_die(damaged);
            auto open = r.open_entry(0);
            // Opening has to succeed, so that the failure below can only come from reading the
            // data.
            ASSERT_TRUE(open) << open.error().text();
            auto read = std::move(*open).read();
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind(), AppError::Kind::Io);
            EXPECT_TRUE(read.error().text().starts_with("IO error: pattern.bin: ")) << read.error().text();
        }
    }
}

TEST(ZipReader, CrcMismatchOfAStoredEntryIsAnIoError) {
    std::string zip = build_zip({stored_entry("project.json", "{\"id\":\"p1\"}")});
    // Turns the stored p1 into q1 after the CRC was computed. The length stays the same, so the
    // sizes still agree and only the CRC can reveal the change.
    zip[zip.find("p1")] = 'q';
    auto reader = open_or_die(zip);
    auto bytes = read_entry(reader, 0);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().text(), "IO error: project.json: CRC error");
}

TEST(ZipReader, EntriesThatCannotBeOpenedFailWithAZipError) {
    const std::string content = sample_content();
    struct Case {
        const char* label;
        std::string cmd;
        // Applied to the finished archive's bytes; nullptr makes an empty function, which the loop
        // skips.
        std::function<void(std::string&)> damage;
        std::string error_start;
        bool encrypted;
    };
    // The first two archives are intact but hold an entry that can't be decoded. In the third,
    // overwriting byte 0 breaks the signature of the local header, while the central directory at
    // the end still lists the entry.
    const Case cases[] = {
        {"encrypted", "zip -q -P secret m.zip pattern.bin", nullptr, "ZIP error: pattern.bin: the entry is encrypted",
         true},
        {"PPMd, a method nothing here decodes", "7z a -tzip -mm=PPMd m.zip pattern.bin", nullptr,
         "ZIP error: pattern.bin: unsupported compression method 98", false},
        {"damaged local header", python_zip(8), [](std::string& z) { z[0] = 'X'; },
         "ZIP error: pattern.bin: damaged local header",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        spit(dir / "pattern.bin", content);
        std::string zip = by_tool(c.cmd)(dir, content);
        if (c.damage) c.damage(zip);
        // The archive as a whole opens and lists its entry in all three cases; only open_entry
        // refuses.
        auto reader = open_or_die(zip);
        EXPECT_EQ(reader.entries().at(0).encrypted, c.encrypted);
        auto open = reader.open_entry(0);
        ASSERT_FALSE(open);
        EXPECT_TRUE(open.error().text().starts_with(c.error_start)) << open.error().text();
    }
}

TEST(ZipReader, Zip64EndRecordsAreRead) {
    TempDir dir;
    const std::string content = sample_content();
    spit(dir / "pattern.bin", content);
    // The -fz option forces Zip64 records even for this small file. Without an archive comment,
    // the classic end record closes with a 4-byte directory offset and a 2-byte comment length, so
    // the offset starts 6 bytes before the end. All ones there sends the reader to the 64-bit
    // record.
    std::string zip = by_tool("zip -q -fz m.zip pattern.bin")(dir, content);
    // The classic end record points nowhere; only the 64-bit one finds the directory.
    ASSERT_EQ(zip.substr(zip.size() - 6, 4), std::string("\xff\xff\xff\xff", 4));
    auto reader = open_or_die(zip);
    ASSERT_EQ(reader.entries().size(), 1u);
    auto bytes = read_entry(reader, 0);
    ASSERT_TRUE(bytes) << bytes.error().text();
    EXPECT_TRUE(to_string(*bytes) == content);
}

TEST(ZipReader, WhatIsNoArchiveFailsToOpen) {
    const std::string valid = build_zip({stored_entry("a.txt", "some text")});
    // In turn: nothing at all, an end signature without its record, enough bytes for an end record
    // but no signature, and an archive cut short. The valid one has 117 bytes (44 for the entry,
    // 51 for the directory, 22 for the end record), so its first 58 stop inside the directory.
    const std::string cases[] = {"", std::string("PK\5\6", 4), std::string(300, 'x'), valid.substr(0, valid.size() / 2)};
    for (const auto& bytes : cases) {
        auto r = ArchiveReader::open(to_bytes(bytes));
        ASSERT_FALSE(r) << bytes.size();
        EXPECT_EQ(r.error().kind(), AppError::Kind::Zip) << r.error().text();
    }
    EXPECT_EQ(ArchiveReader::open(Bytes{}).error().text(), "ZIP error: Not a zip archive");
}

TEST(ZipReader, NamesComeWithTheirStoredBytes) {
    // A Unicode Path extra field (Info-ZIP, 0x7075) names a CP437-stored name in UTF-8.
    const std::string cp437 = "M\x81tze.pdf", utf8 = "M\xc3\xbctze.pdf";
    std::string unicode_extra;
    // The length counts what follows: one version byte, four bytes of CRC and the name. The UTF-8
    // name has 10 bytes, so it is 15 here.
    le16(unicode_extra, 0x7075), le16(unicode_extra, static_cast<std::uint32_t>(5 + utf8.size()));
    unicode_extra += '\1';
    // The CRC is taken over the name as stored in the header, not the UTF-8 one. It ties the field
    // to that name, so a reader can tell when the field no longer belongs to it.
    le32(unicode_extra, crc_of(cp437));
    unicode_extra += utf8;
    RawEntry unicode = stored_entry(cp437, "pdf");
    unicode.extra = unicode_extra;

    // The explicit length keeps the NUL and what follows; built from the bare literal, the string
    // would end after "a".
    const std::string with_nul("a\0/../../evil", 13);
    auto reader = open_or_die(build_zip({stored_entry(with_nul, "x"), stored_entry("../up", "x"),
                                         stored_entry("ok/x.json", "{}"), unicode}));
    std::vector<std::string> names;
    for (const auto& e : reader.entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{with_nul, "../up", "ok/x.json", utf8}));
    // The name with a NUL is not "a", which is all that a C string would show of it.
    EXPECT_EQ(reader.find("a"), std::nullopt);
    EXPECT_EQ(reader.find("ok/x.json"), std::optional<std::size_t>(2));
    // The reader lists such names unchanged, so code that turns a name into a path has to ask
    // is_safe_entry_name first.
    EXPECT_FALSE(zip::is_safe_entry_name(reader.entries()[0].name));
}

TEST(ZipReader, UnsafeEntryNames) {
    // Both slashes count as separators, and a ".." component is refused wherever it stands, even
    // in "a/..", which would not leave the root. A letter and colon at the start count as a drive,
    // and a NUL is refused even as the last byte.
    const std::string unsafe[] = {"/etc/passwd", "\\windows\\x", "C:", "c:/x", "..", "../x", "a/../../b",
                                  "a\\..\\b", "a/..", std::string("a\0b", 3), std::string("ok.json\0", 8)};
    for (const auto& n : unsafe) EXPECT_FALSE(zip::is_safe_entry_name(n)) << n;
    // Near misses that must stay allowed: dots that are only part of a longer component, a colon
    // after two letters or after a digit, a "." component, and a trailing slash.
    const std::string safe[] = {"project.json", "notes/n1.md", "patterns/p1/meta.json", "a..b", "..a",
                                "a/..b/c", "ab:c", "1:x", "a/./b", "notes/"};
    for (const auto& n : safe) EXPECT_TRUE(zip::is_safe_entry_name(n)) << n;
}

// Zeros compress to almost nothing: 3 GiB of them make a Zstandard stream of
// about 100 KB.
std::string zstd_zeros(std::uint64_t size) {
    // Feeds the same 1 MiB block again and again, so 3 GiB takes 3072 rounds and memory holds
    // little more than that block and the compressed result.
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
    const std::string zeros(1 << 20, '\0');
    std::string out, buf(ZSTD_CStreamOutSize(), '\0');
    for (std::uint64_t left = size; left > 0;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= n;
        ZSTD_inBuffer in{zeros.data(), n, 0};
        // Only the last piece ends the frame. A size of 0 never enters the loop and gives an empty
        // string, not an empty frame.
        ZSTD_EndDirective mode = left == 0 ? ZSTD_e_end : ZSTD_e_continue;
        for (bool done = false; !done;) {
            ZSTD_outBuffer ob{buf.data(), buf.size(), 0};
            std::size_t rest = ZSTD_compressStream2(cctx.get(), &ob, &in, mode);
            out.append(buf.data(), ob.pos);
            // One call may fill the output buffer before it is finished. While continuing, it is
            // enough that the input was consumed; at the end, zstd must also report 0 bytes left
            // to flush, or the frame would be cut off.
            done = mode == ZSTD_e_end ? rest == 0 : in.pos == in.size;
        }
    }
    return out;
}

TEST(ZipReader, ABombIsRefusedOrStoppedAtItsDeclaredSize) {
    // 3221225472 still fits the 32-bit size fields that build_zip writes, so the honest archive
    // needs no Zip64 records.
    const std::uint64_t huge = 3ull << 30;
    const std::string stream = zstd_zeros(huge);
    ASSERT_LT(stream.size(), 200u * 1024);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));  // never reached

    // Declared honestly: too large to hold, refused before decoding.
    auto honest = open_or_die(build_zip({{"pattern.pdf", 93, stream, crc, huge, {}}}));
    auto refused = read_entry(honest, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "IO error: pattern.pdf: its declared size of 3221225472 bytes is more than an entry may hold (1 GiB)");

    // Declared small: decoding stops one byte past it.
    auto lying = open_or_die(build_zip({{"pattern.pdf", 93, stream, crc, 1 << 20, {}}}));
    // The declared 1048576 bytes pass the 1 GiB limit, so this time decoding does start and has to
    // be stopped by the output count.
    auto stopped = read_entry(lying, 0);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().text(), "IO error: pattern.pdf: more data than its declared size");
}

// A fixed-Huffman Deflate64 block written bit by bit: a literal, a match of
// 65538 bytes (length code 285 with 16 extra bits), a literal, and a match
// 32769 bytes back (distance code 30).
TEST(ZipReader, Deflate64LongLengthsAndDistances) {
    // Packs bits into bytes from the lowest bit up, as Deflate does. Between calls `n` is 0 to 7,
    // the number of bits waiting in `buf`.
    struct BitWriter {
        std::string out;
        std::uint32_t buf = 0;
        int n = 0;
        void bits(std::uint32_t v, int count) {
            for (int i = 0; i < count; ++i) push((v >> i) & 1);
        }
        void code(std::uint32_t c, int len) {  // Huffman codes go most significant bit first
            for (int i = len - 1; i >= 0; --i) push((c >> i) & 1);
        }
        void push(std::uint32_t bit) {
            buf |= bit << n;
            if (++n == 8) out += static_cast<char>(buf), buf = 0, n = 0;
        }
        // Pads the last byte with zero bits. It returns a copy and does not reset the writer, so
        // it belongs after the last write.
        std::string done() { return n ? out + static_cast<char>(buf) : out; }
    } w;
    w.bits(1, 1), w.bits(1, 2);           // last block, fixed codes
    // Fixed codes for literals 0 to 143 are 8 bits long and start at 0x30, so "a" (0x61) becomes
    // 0x91.
    w.code(0x30 + 'a', 8);                 // literal "a"
    // Length codes 280 to 287 start at 0xc0, which puts 285 at 0xc5. Plain Deflate reads 285 as a
    // length of 258 without extra bits; Deflate64 reads 3 plus 16 extra bits.
    w.code(0xc0 + 5, 8), w.bits(65535, 16);  // length 3 + 65535
    // The match overlaps its own output and repeats the one "a", so 1 + 65538 = 65539 of them are
    // out by now.
    w.code(0, 5);                           // distance 1
    w.code(0x30 + 'b', 8);
    w.code(0xc0 + 5, 8), w.bits(0, 16);     // length 3
    // With 65540 bytes out, this reaches back to index 32771, deep in the run of "a", and so adds
    // "aaa" after the "b".
    w.code(30, 5), w.bits(0, 14);           // distance 32769
    w.code(0, 7);                           // end of block
    const std::string stream = w.done();
    auto in = std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());

    const std::string expected = std::string(65539, 'a') + "b" + "aaa";
    // One byte a piece: every code and every extra field crosses pieces.
    auto one_byte_pieces = [&] {
        // Each source made here starts at position 0 with a counter of its own, so the same stream
        // can be decoded twice. An empty span tells the decoder that the input is over.
        return [&, at = std::size_t{0}]() mutable -> Expected<std::span<const std::uint8_t>, zip::detail::DecodeError> {
            if (at == in.size()) return std::span<const std::uint8_t>();
            return in.subspan(at++, 1);
        };
    };
    std::string out;
    auto ok = zip::detail::inflate64(one_byte_pieces(), [&](std::span<const std::uint8_t> piece) {
        out.append(piece.begin(), piece.end());
        return Status{};
    }, expected.size());
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_TRUE(out == expected);

    std::size_t given = 0;
    // With a limit of 1000, the first literal leaves room for 999 bytes and the match of 65538
    // can't fit.
    auto over = zip::detail::inflate64(one_byte_pieces(), [&](std::span<const std::uint8_t> piece) {
        given += piece.size();
        return Status{};
    }, 1000);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, zip::detail::DecodeError::Kind::MoreThanDeclared);
    EXPECT_EQ(over.error().message, "more data than its declared size");
    EXPECT_LE(given, 1000u);  // the long match was refused whole, before any of it went out
}

// An entry goes to its reader a slice at a time, never whole; the reader's
// own failure stops the read and is its answer.
TEST(ZipReader, EntriesAreReadInSlicesAndAReaderMayStopThem) {
    // 2621440 bytes, or 2.5 MiB: with slices of at most 1 MiB this takes at least three, so a stop
    // at the second falls in the middle of the entry.
    std::string big((5u << 20) / 2, '\0');
    std::mt19937 rng(3);
    for (auto& c : big) c = static_cast<char>('a' + rng() % 4);
    TempDir dir;
    spit(dir / "pattern.bin", big);
    for (const auto& c : method_cases()) {
        SCOPED_TRACE(c.label);
        auto reader = open_or_die(c.make(dir, big));
        std::size_t largest = 0;
        std::string out;
        auto open = reader.open_entry(0);
        ASSERT_TRUE(open) << open.error().text();
        auto read = std::move(*open).read_to([&](std::span<const std::uint8_t> piece) -> Status {
            largest = std::max(largest, piece.size());
            out.append(piece.begin(), piece.end());
            return {};
        });
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_TRUE(out == big);
        EXPECT_LE(largest, 1u << 20);

        int pieces = 0;
        // The first read used up its open entry, so a new one is opened from the same reader.
        auto stopped = reader.open_entry(0).value().read_to([&](std::span<const std::uint8_t>) -> Status {
            if (++pieces == 2) return fail(AppError::io_errno(ENOSPC));
            return {};
        });
        ASSERT_FALSE(stopped);
        // The text has no "pattern.bin: " in it: the callback's error comes back as it was, not
        // wrapped as a decoding error.
        EXPECT_EQ(stopped.error().text(), "IO error: No space left on device (os error 28)");
        // The count staying at 2 shows that no further slice was handed over after the failure.
        EXPECT_EQ(pieces, 2);
        // 7z adds to an archive that already exists, so a leftover m.zip would mix the previous
        // method's entry into the next case.
        std::filesystem::remove(dir / "m.zip");
    }
}

// An archive file is read where it lies, through a descriptor that the
// storage opened (a regular file only, never waiting on a FIFO).
TEST(ZipReader, ArchiveFilesAreReadInPlaceAndRefusedOverTheCap) {
    TempDir dir;
    const std::string content = sample_content();
    spit(dir / "pattern.bin", content);
    for (const auto& c : method_cases()) {
        SCOPED_TRACE(c.label);
        spit(dir / "kept.zip", c.make(dir, content));
        std::filesystem::remove(dir / "m.zip");
        auto fd = DiskStorage().open_read(dir / "kept.zip");
        ASSERT_TRUE(fd) << fd.error().text();
        // The descriptor is moved into the reader, which reads the entry through it later.
        auto reader = ArchiveReader::open(std::move(*fd));
        ASSERT_TRUE(reader) << reader.error().text();
        auto bytes = read_entry(*reader, 0);
        ASSERT_TRUE(bytes) << bytes.error().text();
        EXPECT_TRUE(to_string(*bytes) == content);
    }

    const auto sparse = dir / "huge.zip";
    spit(sparse, "");
    // Gives the file a length of 5368709120 bytes without using the disk space, enough to pass the
    // 4 GiB limit.
    ASSERT_EQ(::truncate(sparse.c_str(), 5ll << 30), 0);  // a hole: nothing is written
    auto huge = ArchiveReader::open(DiskStorage().open_read(sparse).value());
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text(), "ZIP error: the archive is larger than 4 GiB (5368709120 bytes)");

    spit(dir / "empty.zip", "");
    // An empty file gets the same answer as an empty buffer, so both ways of opening agree.
    EXPECT_EQ(ArchiveReader::open(DiskStorage().open_read(dir / "empty.zip").value()).error().text(),
              "ZIP error: Not a zip archive");
}

}  // namespace
}  // namespace tf::test
