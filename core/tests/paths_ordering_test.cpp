/*
 * Checks how ids and names become workspace paths, which names are refused or rewritten, how
 * records and tags are ordered, and how parallel results are collected. The path tests build on a
 * made-up root, /w, and compare the returned path or error. The stored form of a pattern name is
 * held against several helpers at once: the mapping itself, the temporary-name test, the any-case
 * comparison and the name check must agree on it. No state is shared between the tests.
 */
#include <cctype>

#include "ordering.hpp"
#include "parallel.hpp"
#include "paths.hpp"
#include "support.hpp"
#include "text.hpp"

namespace tf::test {
namespace {

TEST(Paths, BuildersJoinFixedNames) {
    const Path root = "/w";
    EXPECT_EQ(*paths::annotation_page_path(root, "p1", "abc", 0), Path("/w/projects/p1/annotations/abc-p0.json"));
    // The largest 32-bit page number: going through a signed type on the way would give -p-1
    // instead.
    EXPECT_EQ(*paths::annotation_page_path(root, "p1", "abc", 4294967295u),
              Path("/w/projects/p1/annotations/abc-p4294967295.json"));
    EXPECT_EQ(*paths::yarn_path(root, "y"), Path("/w/stash/y.json"));
    EXPECT_EQ(*paths::yarn_dir(root, "y"), Path("/w/stash/y"));
    EXPECT_EQ(*paths::yarn_photo_path(root, "y"), Path("/w/stash/y/photo.jpg"));
    EXPECT_EQ(*paths::part_path(root, "p", paths::kCountersPart), Path("/w/projects/p/counters.json"));
    EXPECT_EQ(*paths::pattern_cache_dir(root, "q"), Path("/w/patterns/q/_cache"));
    // This builder takes no id, so it has nothing to refuse and returns a plain path, not a result
    // to unwrap.
    EXPECT_EQ(paths::containers_path(root), Path("/w/stash/containers.json"));
    EXPECT_EQ(*paths::note_text_path(root, "p", "n"), Path("/w/projects/p/notes/n.md"));
    EXPECT_EQ(*paths::note_meta_path(root, "p", "n"), Path("/w/projects/p/notes/n.meta.json"));
}

TEST(Paths, RefusedIdsAreNotFoundWithTheIdUnchanged) {
    // The name with a zero byte is given its length, since a literal alone would end at that byte
    // and test only "a".
    const std::string refused[] = {"", ".", "..", "a/b", "a\\b", "C:x", "/etc", std::string("a\0b", 3), "tab\there",
                                   "new\nline", "del\x7f"};
    for (const auto& id : refused) {
        auto p = paths::part_path("/w", id, paths::kProjectRecord);
        ASSERT_FALSE(p) << id;
        EXPECT_EQ(p.error(), AppError::not_found(id));
        EXPECT_FALSE(paths::annotation_page_path("/w", "ok", id, 1));
        EXPECT_FALSE(paths::yarn_photo_path("/w", id));
        EXPECT_EQ(paths::note_text_path("/w", "ok", id).error(), AppError::not_found(id));
        EXPECT_EQ(paths::note_meta_path("/w", "ok", id).error(), AppError::not_found(id));
    }
    // Only the exact names "." and ".." are refused for their dots; longer runs, leading dots,
    // spaces and letters beyond ASCII pass.
    for (const std::string ok : {"...", ".hidden", "a b", "é", "project-1a2b3c4d"})
        EXPECT_TRUE(paths::part_path("/w", ok, paths::kProjectRecord)) << ok;
}

// The layout's own names as a file system that ignores case sees them, and
// the names that sync services, NASes and version control keep in folders.
TEST(Paths, TheLayoutsOwnNamesInAnyCaseAndTheNamesOthersKeep) {
    // Lowering ASCII letters is not enough here: the long s (U+017F) matches s and the Kelvin sign
    // (U+212A) matches k. That last literal is split because the e of "elvin" would otherwise be
    // read as part of the hex escape.
    const std::pair<std::string, std::string> same[] = {
        {"meta.json", "META.JSON"}, {"containers.json", "Containers.Json"}, {"meta.json", "meta.j\xc5\xbfon"},
        {"kelvin", "\xe2\x84\xaa" "elvin"}, {"", ""}};
    for (const auto& [a, b] : same) EXPECT_TRUE(paths::same_name_any_case(a, b)) << a << " " << b;
    const std::pair<std::string, std::string> different[] = {
        {"meta.json", "meta_.json"}, {"meta.json", "meta.jsonx"}, {"a", ""}};
    for (const auto& [a, b] : different) EXPECT_FALSE(paths::same_name_any_case(a, b)) << a << " " << b;

    for (const std::string kept : {".git", ".sync_3f2a.db", ".DS_Store", "._y1.json", ".", "@eaDir"})
        EXPECT_TRUE(paths::is_kept_by_others(kept)) << kept;
    // The dot counts only at the start, and @eaDir only as the whole name in exactly this case.
    for (const std::string own : {"n1.md", "_cache", "a.git", "@eadir", "x@eaDir", "project.json"})
        EXPECT_FALSE(paths::is_kept_by_others(own)) << own;

    EXPECT_EQ(paths::portable_name("a/b\\c:d*e?f\"g<h>i|j.pdf"), "a_b_c_d_e_f_g_h_i_j.pdf");
    // As a yarn id this would give /w/stash/containers.json, the path containers_path returns, so
    // a yarn would overwrite that file.
    for (const std::string yarn : {"containers", "Containers", "CONTAINERS"})
        EXPECT_EQ(paths::yarn_path("/w", yarn).error(), AppError::not_found(yarn));
    EXPECT_TRUE(paths::yarn_path("/w", "containers2"));
}

// The position in the input is kept beside the sort key, so that the order of equal times can be
// seen.
struct Rec { std::string updated_at; int listed; };

// Whatever name a pattern file is picked or sent under, its stored form is
// one the folder's own entries never take, in any case, of no temporary's
// form in any case, leaves room for a temporary's name, and is its own
// stored form: an export and an import bring it back unchanged.
TEST(Paths, StoredPatternNamesAreSafeAndTheirOwnStoredForm) {
    // 90 characters of three bytes make 270, over the 255 a file name may have; a cut inside a
    // character would fail the UTF-8 check below.
    std::string long_cjk;
    for (int k = 0; k < 90; ++k) long_cjk += "\xe7\xb7\xa8";
    const std::string names[] = {"chart.pdf", "", "_", "__init__.pdf", "_cache", "meta.json", "meta.tmp",
                                 "meta_.json", "-chart.pdf", "chart.0123456789abcdef.tmp",
                                 "chart.0123456789abcdef_.tmp", std::string("a\0b.pdf", 7), "\x01\x1f\x7f.png",
                                 "a\tb\nc.pdf", long_cjk + ".pdf", long_cjk, long_cjk + ".pdf.pdf",
                                 std::string(217, 'x') + ".0123456789abcdef.tmp", std::string(240, 'y') + ".tmp",
                                 "z." + std::string(300, 'e'), "x." + long_cjk, "META.JSON", "Meta.Tmp",
                                 "meta.j\xc5\xbfon", "chart.0123456789ABCDEF.TMP", "a:b.pdf", "a\\b.pdf"};
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        const std::string stored = paths::stored_pattern_file_name(name);
        EXPECT_EQ(paths::stored_pattern_file_name(stored), stored);
        std::string lower = stored;
        // The cast keeps bytes from 0x80 up from reaching tolower as negative numbers, which is
        // undefined.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_FALSE(is_temporary_name(lower));
        EXPECT_FALSE(paths::same_name_any_case(stored, "meta.json") || paths::same_name_any_case(stored, "meta.tmp"));
        EXPECT_LE(temp_path_for(stored, "0123456789abcdef").native().size(), 255u);
        EXPECT_TRUE(is_valid_utf8(stored));
        if (!stored.empty()) EXPECT_TRUE(paths::check_pattern_file_name(stored)) << stored;
    }
    const std::pair<std::string, std::string> mapped[] = {
        {"Socks v2.pdf", "Socks v2.pdf"},
        {"Socks?.pdf", "Socks?.pdf"},  // stored as it is where the file system takes it
        {"Socks: v2.pdf", "Socks_ v2.pdf"},
        {"back\\slash.pdf", "back_slash.pdf"},
        {"..\\x.pdf", ".._x.pdf"},
        {"META.JSON", "META_.JSON"},
        {"Meta.Tmp", "Meta_.Tmp"},
        {"chart.0123456789ABCDEF.TMP", "chart.0123456789ABCDEF_.TMP"},
        {"sub/x.pdf", "sub/x.pdf"},  // a path, which the check refuses
    };
    for (const auto& [sent, stored] : mapped) EXPECT_EQ(paths::stored_pattern_file_name(sent), stored) << sent;
    EXPECT_FALSE(paths::check_pattern_file_name("sub/x.pdf"));
    // 244 bytes come back as 237: seven are taken from the stem, and the extension stays whole.
    EXPECT_EQ(paths::stored_pattern_file_name(std::string(240, 'y') + ".tmp"), std::string(233, 'y') + ".tmp");
}

TEST(Ordering, NewestFirstByBytesStableForTies) {
    // At the first difference "." sorts above "+", so a fraction counts as later than none, and
    // the "1" of .250100 beats the "+" after .250. Entries 0 and 4 are equal and keep their input
    // order; the empty time goes last.
    std::vector<Rec> v = {{"2024-05-01T10:00:00+00:00", 0},        {"2024-05-01T10:00:00.250100+00:00", 1},
                          {"", 2},                                  {"2024-05-01T10:00:00.250+00:00", 3},
                          {"2024-05-01T10:00:00+00:00", 4}};
    sort_by_updated_desc(v);
    std::vector<int> order;
    for (auto& r : v) order.push_back(r.listed);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 4, 2}));
}

TEST(Ordering, TagsOnceEachInByteOrder) {
    // Capitals sort before small letters and the two bytes of é after all ASCII; the empty tag is
    // kept.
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
    // The multiples of 7 from 0 to 4998 are 715. The rest are doubled in rising order, so a sorted
    // result means the entry order was kept.
    ASSERT_EQ(out.size(), 5000u - 715u);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_EQ(out.front(), 2);
}

}  // namespace
}  // namespace tf::test
