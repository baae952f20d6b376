#include "ordering.hpp"
#include "parallel.hpp"
#include "paths.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

TEST(Paths, BuildersJoinFixedNames) {
    const Path root = "/w";
    EXPECT_EQ(*paths::annotation_page_path(root, "p1", "abc", 0), Path("/w/projects/p1/annotations/abc-p0.json"));
    EXPECT_EQ(*paths::annotation_page_path(root, "p1", "abc", 4294967295u),
              Path("/w/projects/p1/annotations/abc-p4294967295.json"));
    EXPECT_EQ(*paths::yarn_path(root, "y"), Path("/w/stash/y.json"));
    EXPECT_EQ(*paths::yarn_dir(root, "y"), Path("/w/stash/y"));
    EXPECT_EQ(*paths::yarn_photo_path(root, "y"), Path("/w/stash/y/photo.jpg"));
    EXPECT_EQ(*paths::counters_path(root, "p"), Path("/w/projects/p/counters.json"));
    EXPECT_EQ(*paths::pattern_cache_dir(root, "q"), Path("/w/patterns/q/_cache"));
    EXPECT_EQ(paths::containers_path(root), Path("/w/stash/containers.json"));
    EXPECT_EQ(*paths::note_text_path(root, "p", "n"), Path("/w/projects/p/notes/n.md"));
    EXPECT_EQ(*paths::note_meta_path(root, "p", "n"), Path("/w/projects/p/notes/n.meta.json"));
}

TEST(Paths, RefusedIdsAreNotFoundWithTheIdUnchanged) {
    const std::string refused[] = {"", ".", "..", "a/b", "a\\b", "C:x", "/etc", std::string("a\0b", 3), "tab\there",
                                   "new\nline", "del\x7f"};
    for (const auto& id : refused) {
        auto p = paths::project_path("/w", id);
        ASSERT_FALSE(p) << id;
        EXPECT_EQ(p.error(), AppError::not_found(id));
        EXPECT_FALSE(paths::annotation_page_path("/w", "ok", id, 1));
        EXPECT_FALSE(paths::yarn_photo_path("/w", id));
        EXPECT_EQ(paths::note_text_path("/w", "ok", id).error(), AppError::not_found(id));
        EXPECT_EQ(paths::note_meta_path("/w", "ok", id).error(), AppError::not_found(id));
    }
    for (const std::string ok : {"...", ".hidden", "a b", "é", "project-1a2b3c4d"})
        EXPECT_TRUE(paths::project_path("/w", ok)) << ok;
}

struct Rec { std::string updated_at; int listed; };

TEST(Ordering, NewestFirstByBytesStableForTies) {
    std::vector<Rec> v = {{"2024-05-01T10:00:00+00:00", 0},        {"2024-05-01T10:00:00.250100+00:00", 1},
                          {"", 2},                                  {"2024-05-01T10:00:00.250+00:00", 3},
                          {"2024-05-01T10:00:00+00:00", 4}};
    sort_by_updated_desc(v);
    std::vector<int> order;
    for (auto& r : v) order.push_back(r.listed);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 4, 2}));
}

TEST(Ordering, TagsOnceEachInByteOrder) {
    EXPECT_EQ(sort_tags({"wool", "Wool", "wool", "alpaca", "", "\xC3\xA9"}),
              (std::vector<std::string>{"", "Wool", "alpaca", "wool", "\xC3\xA9"}));
}

TEST(Parallel, KeepsEntryOrderAndLeavesOutFailures) {
    std::vector<int> items(5000);
    for (int k = 0; k < 5000; ++k) items[k] = k;
    auto out = parallel_collect(items, [](const int& k) -> std::optional<int> {
        if (k % 7 == 0) return std::nullopt;
        return k * 2;
    }, 6);
    ASSERT_EQ(out.size(), 5000u - 715u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_EQ(out.front(), 2);
}

}  // namespace
}  // namespace tf::test
