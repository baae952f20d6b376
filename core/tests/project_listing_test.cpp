#include <gtest/gtest.h>

#include "commands/projects.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

class ProjectListing : public WorkspaceFixture {
protected:
    void store(const std::string& folder, const std::string& id, const std::string& updated_at,
               std::vector<std::string> tags = {}) {
        Project p;
        p.id = id;
        p.title = "T " + id;
        p.tags = std::move(tags);
        p.created_at = "2024-01-01T00:00:00+00:00";
        p.updated_at = updated_at;
        spit(root() / "projects" / folder / "project.json", rec::to_pretty(p));
    }
    // The ids answered by list_projects, in order.
    std::vector<std::string> listed_ids() {
        Answer a = call("list_projects");
        EXPECT_TRUE(a.ok) << a.json;
        auto parsed = json::parse(a.json);
        std::vector<std::string> ids;
        for (const json::Value& s : parsed->as_array()) ids.push_back(s.find("id")->as_string());
        return ids;
    }
    // The folder names as the disk lists them.
    std::vector<std::string> disk_order() {
        std::vector<std::string> names;
        // Held by name: a loop over *read_dir(...) would outlive the listing.
        const auto listed = DiskStorage().read_dir(root() / "projects");
        for (const DirEntry& e : listed.value())
            if (e.is_dir) names.push_back(e.name);
        return names;
    }
};

TEST_F(ProjectListing, MissingProjectsFolderGivesEmptyLists) {
    fs::remove_all(root() / "projects");
    EXPECT_EQ(call("list_projects").json, "[]");
    EXPECT_EQ(call("list_all_tags").json, "[]");
}

TEST_F(ProjectListing, SummariesNewestFirstSkippingWhatIsNoProject) {
    store("a", "a", "2024-05-01T10:00:00+00:00", {"wool"});
    store("b", "b", "2024-05-01T10:00:00.250+00:00");
    store("c", "c", "2024-05-01T10:00:00.250100+00:00");
    store("d", "d", "");
    spit(root() / "projects" / "broken" / "project.json", "{\"version\":");
    spit(root() / "projects" / "stray.json", "{}");
    fs::create_directories(root() / "projects" / "no-file");
    // A link to a project folder is not followed as a folder.
    fs::create_directory_symlink(root() / "projects" / "a", root() / "projects" / "link-to-a");
    Answer a = call("list_projects", R"({"ignored":true})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json,
              R"([{"id":"c","title":"T c","status":"active","tags":[],"updated_at":"2024-05-01T10:00:00.250100+00:00"},)"
              R"({"id":"b","title":"T b","status":"active","tags":[],"updated_at":"2024-05-01T10:00:00.250+00:00"},)"
              R"({"id":"a","title":"T a","status":"active","tags":["wool"],"updated_at":"2024-05-01T10:00:00+00:00"},)"
              R"({"id":"d","title":"T d","status":"active","tags":[],"updated_at":""}])");
}

TEST_F(ProjectListing, EqualTimesKeepTheFolderListingOrderAndCopiesListTwice) {
    // Enough folders for the bounded parallel read to split them up.
    for (int k = 0; k < 60; ++k) store("f" + std::to_string(k), "id" + std::to_string(k % 30), "2024-05-01T10:00:00+00:00");
    std::vector<std::string> expected;
    for (const std::string& folder : disk_order()) expected.push_back("id" + std::to_string(std::stoi(folder.substr(1)) % 30));
    EXPECT_EQ(listed_ids(), expected);
}

TEST_F(ProjectListing, TouchedProjectMovesToTheHead) {
    store("a", "a", "2024-05-01T10:00:00+00:00");
    store("b", "b", "2024-05-02T10:00:00+00:00");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"b", "a"}));
    clock.set("2024-05-03T10:00:00+00:00");
    ASSERT_TRUE(call("touch_project", R"({"projectId":"a"})").ok);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ProjectListing, TagsAreAnExactByteSetInByteOrder) {
    store("p1", "p1", "t", {"wool", "wool", "alpaca"});
    store("p2", "p2", "t", {"Wool", ""});
    store("p3", "p3", "t", {"wool", "\xC3\xA9t\xC3\xA9", "zz"});
    store("p4", "p4", "t");
    spit(root() / "projects" / "broken" / "project.json", "{\"tags\":[\"lost\"]}");
    spit(root() / "projects" / "stray.json", "{\"tags\":[\"lost\"]}");
    fs::create_directory_symlink(root() / "projects" / "p1", root() / "projects" / "link");
    Answer a = call("list_all_tags");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "[\"\",\"Wool\",\"alpaca\",\"wool\",\"zz\",\"\xC3\xA9t\xC3\xA9\"]");
}

TEST_F(ProjectListing, FoldersAreReadWhateverTheirNames) {
    // A name that is not UTF-8 and names that would not pass as ids still
    // hold projects; each is known by the id inside its file.
    store("caf\xE9", "x1", "2024-05-01T10:00:01+00:00", {"odd"});
    store("a:b", "x2", "2024-05-01T10:00:02+00:00");
    store("tab\there", "x3", "2024-05-01T10:00:03+00:00");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"x3", "x2", "x1"}));
    EXPECT_EQ(call("list_all_tags").json, "[\"odd\"]");
}

// No projects folder is no projects; one that cannot be listed is a failure,
// never an empty list that would pass for every project gone.
TEST_F(ProjectListing, UnlistableProjectsFolder) {
    fs::remove_all(root() / "projects");
    spit(root() / "projects", "not a folder");
    for (const char* command : {"list_projects", "list_all_tags"}) {
        Answer a = call(command);
        EXPECT_FALSE(a.ok) << command;
        EXPECT_EQ(a.json, "\"IO error: Not a directory (os error 20)\"") << command;
    }
}

}  // namespace
}  // namespace tf::test
