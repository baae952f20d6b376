#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstddef>
#include <map>
#include <thread>

#include "storage.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

TEST(Storage, TemporaryNameReplacesTheLastExtension) {
    struct Case { const char* target; const char* tmp; };
    const Case cases[] = {
        {"/w/projects/p/counters.json", "/w/projects/p/counters.u1.tmp"},
        {"/w/notes/n1.meta.json", "/w/notes/n1.meta.u1.tmp"},
        {"/w/notes", "/w/notes.u1.tmp"},
        {"/w/.hidden", "/w/.hidden.u1.tmp"},
        {"/w/a.b/c", "/w/a.b/c.u1.tmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(temp_path_for(c.target, "u1"), Path(c.tmp)) << c.target;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const Path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Storage, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    DiskStorage disk;
    const Path target = dir / "workspace.json";
    ASSERT_TRUE(disk.write_atomic(target, "old"));
    ASSERT_TRUE(disk.write_atomic(target, "new content"));
    EXPECT_EQ(slurp(target), "new content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"workspace.json"});
}

TEST(Storage, FailedAtomicWriteLeavesTargetAndCreatesNothing) {
    TempDir dir;
    DiskStorage disk;
    auto missing = disk.write_atomic(dir / "nowhere" / "counters.json", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "IO error: No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    // The rename cannot happen (a folder with something in it stands at the
    // target): the failed replacement takes its temporary file away too.
    const Path target = dir / "counters.json";
    spit(target / "kept", "kept");
    EXPECT_FALSE(disk.write_atomic(target, "lost?"));
    EXPECT_EQ(slurp(target / "kept"), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"counters.json"});
}

// The replacement for content written in pieces, on a file system that
// gives files without a name and on one that refuses them: the target stays
// as it was until commit, a new file is never seen half-written under any
// name, and a file dropped or failed leaves nothing behind.
TEST(Storage, AtomicFileIsInPlaceOnlyOnceCommitted) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "files without a name");
        use_named_temporaries(named);
        TempDir dir;
        DiskStorage disk;
        const Path target = dir / "chart.pdf";
        {
            auto fresh = disk.open_atomic(target);
            ASSERT_TRUE(fresh) << fresh.error().text();
            ASSERT_TRUE(fresh->write("first"));
            EXPECT_EQ(names_in(dir.path()).size(), named ? 1u : 0u);
            ASSERT_TRUE(fresh->commit());
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"chart.pdf"});
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        {
            auto file = disk.open_atomic(target);
            ASSERT_TRUE(file) << file.error().text();
            ASSERT_TRUE(file->write("new "));
            ASSERT_TRUE(file->write("content"));
            EXPECT_EQ(slurp(target), "first");
            const auto names = names_in(dir.path());
            if (named) {
                ASSERT_EQ(names.size(), 2u);
                EXPECT_TRUE(is_temporary_name(names[0] == "chart.pdf" ? names[1] : names[0]));
            } else {
                EXPECT_EQ(names, std::vector<std::string>{"chart.pdf"});
            }
            ASSERT_TRUE(file->commit());
            EXPECT_FALSE(file->write("late"));
        }
        EXPECT_EQ(slurp(target), "new content");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        {
            auto dropped = disk.open_atomic(target);
            ASSERT_TRUE(dropped);
            ASSERT_TRUE(dropped->write("never in place"));
        }
        {
            auto dropped_new = disk.open_atomic(dir / "never.pdf");
            ASSERT_TRUE(dropped_new);
            ASSERT_TRUE(dropped_new->write("never in place"));
        }
        EXPECT_EQ(slurp(target), "new content");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"chart.pdf"});
        EXPECT_EQ(disk.open_atomic(dir / "nowhere" / "x").error().text(),
                  "IO error: No such file or directory (os error 2)");
        // A link at the target is replaced, never written through.
        spit(dir / "elsewhere", "kept");
        std::filesystem::create_symlink(dir / "elsewhere", dir / "link.pdf");
        ASSERT_TRUE(disk.write_atomic(dir / "link.pdf", "replaced"));
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.pdf"));
        EXPECT_EQ(slurp(dir / "link.pdf"), "replaced");
        EXPECT_EQ(slurp(dir / "elsewhere"), "kept");

        // A copy replaces its target whole, from a regular file only.
        spit(dir / "source.pdf", "copied");
        ASSERT_TRUE(disk.copy(dir / "source.pdf", target));
        EXPECT_EQ(slurp(target), "copied");
        ASSERT_TRUE(disk.copy(target, target));  // onto itself: nothing lost
        EXPECT_EQ(slurp(target), "copied");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        EXPECT_EQ(disk.copy(dir / "fifo", target).error().text(), "IO error: not a regular file");
        EXPECT_FALSE(disk.copy(dir / "missing.pdf", target));
        EXPECT_EQ(slurp(target), "copied");
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"chart.pdf", "elsewhere", "fifo", "link.pdf", "source.pdf"}));
    }
    use_named_temporaries(false);
}

// Many files put in place together: all of them once finish() answers; after
// one fails, none that comes later, and no temporary is left either way.
TEST(Storage, AtomicBatchPutsEveryFileInPlaceOrStopsAtAFailure) {
    TempDir dir;
    DiskStorage disk;
    auto written = [&](const Path& target, const std::string& content) {
        auto file = disk.open_atomic(target);
        EXPECT_TRUE(file) << file.error().text();
        EXPECT_TRUE(file->write(content));
        return std::move(*file);
    };
    {
        AtomicBatch batch;
        for (int k = 0; k < 100; ++k)
            ASSERT_TRUE(batch.commit(written(dir / ("f" + std::to_string(k)), std::to_string(k))));
        ASSERT_TRUE(batch.finish());
        for (int k = 0; k < 100; ++k) EXPECT_EQ(slurp(dir / ("f" + std::to_string(k))), std::to_string(k));
    }
    // A folder with something in it where a file should go cannot be
    // replaced by a rename.
    spit(dir / "blocked" / "kept", "kept");
    AtomicBatch batch;
    ASSERT_TRUE(batch.commit(written(dir / "blocked", "never")));
    Status later = {};
    for (int k = 0; k < 200 && later; ++k) later = batch.commit(written(dir / ("g" + std::to_string(k)), "g"));
    auto finished = batch.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text(), "IO error: Is a directory (os error 21)");
    EXPECT_EQ(slurp(dir / "blocked" / "kept"), "kept");
    for (const std::string& name : names_in(dir.path())) EXPECT_FALSE(is_temporary_name(name)) << name;
}

TEST(Storage, TemporaryNamesAreToldApartExactly) {
    for (const char* target : {"counters.json", "n1.meta.json", "notes", ".hidden", "photo.jpg"})
        EXPECT_TRUE(is_temporary_name(temp_path_for(target, "0123456789abcdef").filename().native())) << target;
    for (const char* name : {"a.tmp", "a.0123456789abcde.tmp", "a.0123456789abcdef0.tmp", "a.0123456789ABCDEF.tmp",
                             "a.0123456789abcdeg.tmp", "a-0123456789abcdef.tmp", ".0123456789abcdef.tmp",
                             "a.0123456789abcdef.tmp.md", "a.0123456789abcdef.TMP", "counters.tmp"})
        EXPECT_FALSE(is_temporary_name(name)) << name;
}

TEST(Storage, ConcurrentWritersOfOneTargetNeverMixTheirBytes) {
    TempDir dir;
    DiskStorage disk;
    const Path target = dir / "counters.json";
    std::vector<std::jthread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            const std::string body(4096, static_cast<char>('a' + w));
            for (int k = 0; k < 50; ++k) ASSERT_TRUE(disk.write_atomic(target, body));
        });
    writers.clear();
    const std::string final = slurp(target);
    ASSERT_EQ(final.size(), 4096u);
    EXPECT_EQ(final.find_first_not_of(final[0]), std::string::npos);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"counters.json"});
}

TEST(Storage, TargetsSharingATemporaryFileStayWhole) {
    TempDir dir;
    DiskStorage disk;
    const Path json = dir / "note.json", md = dir / "note.md";  // temporary names both begin "note."
    std::vector<std::jthread> writers;
    for (const Path& target : {json, md})
        writers.emplace_back([&, target] {
            const std::string body(8192, target.extension() == ".md" ? 'm' : 'j');
            for (int k = 0; k < 100; ++k) ASSERT_TRUE(disk.write_atomic(target, body));
        });
    writers.clear();
    EXPECT_EQ(slurp(json), std::string(8192, 'j'));
    EXPECT_EQ(slurp(md), std::string(8192, 'm'));
}

TEST(Storage, ReadsCheckUtf8AndKeepTheByteOrderMark) {
    TempDir dir;
    DiskStorage disk;
    spit(dir / "bad.json", "{\"a\":\"\xC3\x28\"}");
    auto bad = disk.read_to_string(dir / "bad.json");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "IO error: stream did not contain valid UTF-8");
    ASSERT_TRUE(disk.read(dir / "bad.json"));

    spit(dir / "bom.json", "\xEF\xBB\xBF{}");
    EXPECT_EQ(*disk.read_to_string(dir / "bom.json"), "\xEF\xBB\xBF{}");

    auto missing = disk.read_to_string(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "IO error: No such file or directory (os error 2)");
}

TEST(Storage, ReadsTakeOnlyRegularFilesUpToTheLimit) {
    TempDir dir;
    DiskStorage disk;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const Path& p : {dir / "fifo", Path("/dev/zero")}) {
        EXPECT_EQ(disk.read_to_string(p).error().text(), "IO error: not a regular file") << p;
        EXPECT_EQ(disk.read(p).error().text(), "IO error: not a regular file") << p;
        EXPECT_EQ(disk.open_read(p).error().text(), "IO error: not a regular file") << p;
    }
    EXPECT_EQ(disk.open_read(dir.path()).error().text(), "IO error: Is a directory (os error 21)");
    // Sparse: no disk space, but a size that would have to be allocated.
    const Path big = dir / "big.json";
    spit(big, "");
    std::filesystem::resize_file(big, kMaxRecordBytes);
    auto at_limit = disk.read_to_string(big);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->size(), kMaxRecordBytes);
    std::filesystem::resize_file(big, kMaxRecordBytes + 1);
    EXPECT_EQ(disk.read_to_string(big).error().text(), "IO error: File too large (os error 27)");
}

TEST(Storage, ReplacementKeepsTheModeOfTheReplacedFile) {
    TempDir dir;
    DiskStorage disk;
    for (mode_t mode : {0444, 0600, 0640, 0755}) {
        const Path target = dir / ("r" + std::to_string(mode) + ".json");
        spit(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(disk.write_atomic(target, "new"));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(slurp(target), "new");
    }
    // A new file gets the usual mode, as the process's umask allows.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(disk.write_atomic(dir / "fresh.json", "x"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "fresh.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// What exists() answers when something stands there, and when nothing does.
const Result<bool> kThere = true;
const Result<bool> kAbsent = false;

void bound_storage_never_goes_through_a_link() {
    TempDir dir, away;
    spit(away / "inside" / "file.json", "away");
    const Path root = dir / "ws";
    DiskStorage disk(root);
    ASSERT_TRUE(disk.create_dir_all(root / "projects" / "real"));
    std::filesystem::create_directory_symlink(away.path(), root / "projects" / "linked");
    std::filesystem::create_symlink(away / "inside" / "file.json", root / "projects" / "real" / "file.json");
    const Path through = root / "projects" / "linked" / "inside";
    const std::string through_a_link = "IO error: Too many levels of symbolic links (os error 40)";

    EXPECT_EQ(disk.read_to_string(through / "file.json").error().text(), through_a_link);
    EXPECT_EQ(disk.read(root / "projects" / "real" / "file.json").error().text(), through_a_link);
    EXPECT_EQ(disk.open_read(root / "projects" / "real" / "file.json").error().text(), through_a_link);
    EXPECT_EQ(disk.write(through / "file.json", "x").error().text(), through_a_link);
    EXPECT_EQ(disk.write_atomic(through / "file.json", "x").error().text(), through_a_link);
    EXPECT_EQ(disk.create_dir_all(through / "more").error().text(), through_a_link);
    EXPECT_EQ(disk.read_dir(root / "projects" / "linked").error().text(), through_a_link);
    EXPECT_EQ(disk.remove_file(through / "file.json").error().text(), through_a_link);
    EXPECT_EQ(disk.remove_dir_all(through).error().text(), through_a_link);
    EXPECT_EQ(disk.copy(through / "file.json", root / "copy.json").error().text(), through_a_link);
    EXPECT_EQ(disk.exists(root / "projects" / "linked"), kAbsent);
    EXPECT_EQ(disk.exists(through / "file.json"), kAbsent);
    EXPECT_EQ(disk.exists(root / "projects" / "real" / "file.json"), kAbsent);
    EXPECT_EQ(slurp(away / "inside" / "file.json"), "away");
    EXPECT_FALSE(std::filesystem::exists(root / "copy.json"));

    // Replacing a link puts a file in its place and leaves its target alone;
    // removing one takes the link only.
    ASSERT_TRUE(disk.write_atomic(root / "projects" / "real" / "file.json", "here"));
    EXPECT_FALSE(std::filesystem::is_symlink(root / "projects" / "real" / "file.json"));
    ASSERT_TRUE(disk.remove_file(root / "projects" / "linked"));
    EXPECT_EQ(slurp(away / "inside" / "file.json"), "away");

    // Real folders below the root work as ever, and the root itself may be
    // reached through a link of the user's.
    std::filesystem::create_directory_symlink(root, dir / "via");
    DiskStorage via(dir / "via");
    ASSERT_TRUE(via.write_atomic(dir / "via" / "projects" / "real" / "a.json", "a"));
    EXPECT_EQ(*via.read_to_string(dir / "via" / "projects" / "real" / "a.json"), "a");
    std::filesystem::create_directory_symlink(away.path(), root / "projects" / "again");
    EXPECT_EQ(via.read_to_string(dir / "via" / "projects" / "again" / "inside" / "file.json").error().text(),
              through_a_link);
    EXPECT_EQ(via.write_atomic(dir / "via" / "projects" / "again" / "x.json", "x").error().text(), through_a_link);
    EXPECT_EQ(via.exists(dir / "via"), kThere);
    EXPECT_EQ(via.read_dir(dir / "via")->size(), 1u);
    ASSERT_TRUE(via.copy(dir / "via" / "projects" / "real" / "a.json", dir / "via" / "b.json"));
    ASSERT_TRUE(via.remove_dir_all(dir / "via" / "projects"));
    EXPECT_FALSE(std::filesystem::exists(root / "projects"));
}

TEST(Storage, BoundToARootNoOperationGoesThroughALinkBelowIt) { bound_storage_never_goes_through_a_link(); }

// Runs body in a child process in which the system call `nr` always fails
// with `err`, and gives the child's exit status: body's answer, or 100 when
// the call could not be made to fail.
int in_child_where_call_fails(long nr, int err, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(err)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Where openat2 is filtered out (as some container profiles do), walking one
// folder at a time refuses the same links with the same texts.
TEST(Storage, WithoutOpenat2TheSameLinksAreRefused) {
    const int status = in_child_where_call_fails(SYS_openat2, ENOSYS, [] {
        if (::syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) != -1 || errno != ENOSYS) return 3;
        bound_storage_never_goes_through_a_link();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "1: a check failed (see above); 3: openat2 not filtered; 100: no filter";
}

// A file system that keeps no modes (FAT or exFAT through FUSE, many phone
// and cloud mounts) answers fchmod with ENOSYS, EPERM or EOPNOTSUPP: a child
// whose fchmod answers so stands in for one. Replacing a file there works,
// the new file keeping the mount's mode; any other failure of fchmod is the
// write's, and leaves the old file and nothing else.
TEST(Storage, ReplacementWhereModesCannotBeSetStillWrites) {
    struct Case {
        int err;
        bool writes;
    };
    const Case cases[] = {{ENOSYS, true}, {EPERM, true}, {EOPNOTSUPP, true}, {EIO, false}};
    for (const Case& c : cases)
        for (const bool named : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::strerror(c.err) << (named ? ", named temporary" : ""));
            TempDir dir;
            const Path target = dir / "counters.json";
            spit(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
            const int status = in_child_where_call_fails(SYS_fchmod, c.err, [&] {
                use_named_temporaries(named);
                const Status written = DiskStorage(dir.path()).write_atomic(target, "new");
                if (written) return 0;
                return written.error() == AppError::io_errno(c.err) ? 1 : 2;
            });
            EXPECT_EQ(status, c.writes ? 0 : 1) << "2: failed otherwise; 100: no filter";
            EXPECT_EQ(slurp(target), c.writes ? "new" : "old");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
        }
}

TEST(Storage, ListingExistsAndRemoval) {
    TempDir dir;
    DiskStorage disk;
    EXPECT_TRUE(disk.read_dir(dir.path())->empty());
    EXPECT_FALSE(disk.read_dir(dir / "missing"));

    ASSERT_TRUE(disk.create_dir_all(dir / "a" / "b"));
    ASSERT_TRUE(disk.create_dir_all(dir / "a" / "b"));  // existing is fine
    spit(dir / "f.json", "{}");
    std::filesystem::create_directory_symlink(dir / "a", dir / "link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    std::string bad_name = "bad\xFFname";
    spit(dir / bad_name, "");

    auto entries = disk.read_dir(dir.path());
    ASSERT_TRUE(entries);
    std::map<std::string, bool> seen;
    for (const auto& e : *entries) {
        seen[e.name] = e.is_dir;
        EXPECT_EQ(e.path.parent_path(), dir.path());
    }
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"a", true}, {"f.json", false}, {"link", false},
                                                 {"dangling", false}, {"bad\xEF\xBF\xBDname", false}}));

    EXPECT_EQ(disk.exists(dir / "a"), kThere);
    EXPECT_EQ(disk.exists(dir / "link"), kThere);
    EXPECT_EQ(disk.exists(dir / "dangling"), kAbsent);
    EXPECT_EQ(disk.exists(dir / "missing"), kAbsent);

    EXPECT_FALSE(disk.remove_file(dir / "missing"));
    EXPECT_FALSE(disk.remove_dir_all(dir / "missing"));
    // Removing a folder removes links inside it, never what they point at.
    ASSERT_TRUE(disk.create_dir_all(dir / "doomed"));
    std::filesystem::create_directory_symlink(dir / "a", dir / "doomed" / "to-a");
    ASSERT_TRUE(disk.remove_dir_all(dir / "doomed"));
    EXPECT_FALSE(std::filesystem::exists(dir / "doomed"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b"));
    ASSERT_TRUE(disk.remove_file(dir / "f.json"));
    EXPECT_EQ(disk.exists(dir / "f.json"), kAbsent);

    // Change times: of files and folders, never through a link.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    spit(dir / "g.json", "{}");
    ASSERT_TRUE(disk.modified_time(dir / "g.json"));
    EXPECT_GT(*disk.modified_time(dir / "g.json"), before);
    EXPECT_TRUE(disk.modified_time(dir / "a"));
    EXPECT_FALSE(disk.modified_time(dir / "link"));
    EXPECT_FALSE(disk.modified_time(dir / "missing"));
}

// Only "not there" reads as absent: a missing path, or a file where a folder
// was expected. A link loop outside a bound root is an error (inside one,
// every link is as absent), and so is a folder that may not be searched.
TEST(Storage, ExistsTellsAbsentFromFailed) {
    TempDir dir;
    spit(dir / "file", "");
    std::filesystem::create_symlink("loop", dir / "loop");
    std::filesystem::create_directory(dir / "ws");
    std::filesystem::create_symlink("loop", dir / "ws" / "loop");
    DiskStorage disk;
    DiskStorage bound(dir / "ws");
    const Result<bool> looped = fail(AppError::io_errno(ELOOP));
    struct Case {
        const DiskStorage& storage;
        Path path;
        Result<bool> answer;
    };
    const Case cases[] = {
        {disk, dir / "missing" / "x", kAbsent},
        {disk, dir / "file" / "x", kAbsent},  // ENOTDIR
        {disk, dir / "file" / "x" / "y", kAbsent},
        {bound, dir / "ws" / "missing" / "x", kAbsent},
        {bound, dir / "ws" / "x", kAbsent},
        {disk, dir / "loop", looped},
        {disk, dir / "loop" / "x", looped},
        {bound, dir / "ws" / "loop", kAbsent},
        {bound, dir / "ws" / "loop" / "x", kAbsent},
        {disk, dir / "file", kThere},
        // A name too long for any file system to hold.
        {disk, dir / std::string(300, 'n'), kAbsent},
        {bound, dir / "ws" / std::string(300, 'n') / "x", kAbsent},
    };
    for (const Case& c : cases) EXPECT_EQ(c.storage.exists(c.path), c.answer) << c.path;

    spit(dir / "ws" / "shut" / "x", "");
    std::filesystem::permissions(dir / "ws" / "shut", std::filesystem::perms::none);
    if (::geteuid() != 0) {  // root searches any folder
        const Result<bool> refused = fail(AppError::io_errno(EACCES));
        EXPECT_EQ(disk.exists(dir / "ws" / "shut" / "x"), refused);
        EXPECT_EQ(bound.exists(dir / "ws" / "shut" / "x"), refused);
    }
    std::filesystem::permissions(dir / "ws" / "shut", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace tf::test
