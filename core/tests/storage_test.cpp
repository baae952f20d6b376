#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    const Path json = dir / "note.json", md = dir / "note.md";  // both go through note.tmp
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

    EXPECT_TRUE(disk.exists(dir / "a"));
    EXPECT_TRUE(disk.exists(dir / "link"));
    EXPECT_FALSE(disk.exists(dir / "dangling"));
    EXPECT_FALSE(disk.exists(dir / "missing"));

    EXPECT_FALSE(disk.remove_file(dir / "missing"));
    EXPECT_FALSE(disk.remove_dir_all(dir / "missing"));
    // Removing a folder removes links inside it, never what they point at.
    ASSERT_TRUE(disk.create_dir_all(dir / "doomed"));
    std::filesystem::create_directory_symlink(dir / "a", dir / "doomed" / "to-a");
    ASSERT_TRUE(disk.remove_dir_all(dir / "doomed"));
    EXPECT_FALSE(std::filesystem::exists(dir / "doomed"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b"));
    ASSERT_TRUE(disk.remove_file(dir / "f.json"));
    EXPECT_FALSE(disk.exists(dir / "f.json"));
}

}  // namespace
}  // namespace tf::test
