// Whole roads through the real tallyfold-driver program: requests as the
// interface sends them, answers as it gets them, files on a real disk.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "driver_session.hpp"
#include "records/project.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// The quote before id keeps a key such as pattern_ids from matching, and the first match wins. An
// answer without an id records a failure and gives an empty string, so the calling test runs on.
std::string id_in(const std::string& answer) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(answer, m, std::regex(R"re("id":"([^"]+)")re"))) << answer;
    return m.size() > 1 ? m[1].str() : "";
}

// One project is carried through its whole life, so the order of the steps matters: each answer
// depends on what the earlier requests left on the disk.
TEST(ProjectDriver, ProjectFromCreationToDeletion) {
    TempDir ws;
    DriverSession d(ws.path());
    const std::string created = d.ask("create_project", R"({"title":"Cabled Autumn Sweater"})");
    const std::string id = id_in(created);
    EXPECT_TRUE(std::regex_match(id, std::regex("cabled-autumn-sweater-[0-9a-f]{8}"))) << id;
    // Left without its closing brace so that a request can append more arguments; each use has to
    // close the object itself.
    const std::string pid = R"({"projectId":")" + id + "\"";
    EXPECT_EQ(d.ask("get_project", pid + "}"), created);
    EXPECT_TRUE(fs::exists(ws.path() / "projects" / id / "counters.json"));

    // The yarn goes in as a plain string, and get_project must answer it as a list of one,
    // ["Merino"].
    const std::string updated = R"({"project":{"version":1,"id":")" + id +
                                R"(","title":"Sweater","status":"hibernating","yarn":"Merino","needles":[],)"
                                R"("tags":["wool","Cables"],"pattern_ids":[],"timer_enabled":true,"created_at":"c","updated_at":"u"}})";
    EXPECT_EQ(d.ask("update_project", updated), "ok:null");
    // No zoom is sent, so it reads back as null, and a scrollX of 3 reads back as 1.0.
    EXPECT_EQ(d.ask("save_pattern_position", pid + R"(,"patternId":"pat","page":2,"scrollX":3})"), "ok:null");
    const std::string got = d.ask("get_project", pid + "}");
    EXPECT_NE(got.find(R"("title":"Sweater","status":"hibernating","yarn":["Merino"])"), std::string::npos) << got;
    EXPECT_NE(got.find(R"("last_open_pattern_id":"pat","last_open_page":2,"last_open_zoom":null,"last_open_scroll_x":1.0,)"),
              std::string::npos)
        << got;

    const std::string other = id_in(d.ask("create_project", R"({"title":"Hat"})"));
    const std::string list = d.ask("list_projects");
    EXPECT_LT(list.find(other), list.find(id)) << list;  // the newest first
    // Touching changes no field the user sees, yet it must bring the older project back ahead of
    // Hat.
    EXPECT_EQ(d.ask("touch_project", pid + "}"), "ok:null");
    const std::string relisted = d.ask("list_projects");
    EXPECT_LT(relisted.find(id), relisted.find(other)) << relisted;
    // The tags were sent as wool, Cables; the answer is sorted by bytes, where a capital C comes
    // before a small w.
    EXPECT_EQ(d.ask("list_all_tags"), R"(ok:["Cables","wool"])");

    EXPECT_EQ(d.ask("delete_project", pid + "}"), "ok:null");
    EXPECT_EQ(d.ask("get_project", pid + "}"), "err:Not found: " + id);
    // Deleting twice is an error, not a silent success.
    EXPECT_EQ(d.ask("delete_project", pid + "}"), "err:Not found: " + id);
    EXPECT_EQ(d.ask("create_project", "{}"),
              "err:invalid args `title` for command `create_project`: command create_project missing required key title");
    EXPECT_EQ(d.ask("Create_project", R"({"title":"x"})"), "err:Command Create_project not found");
}

TEST(ProjectDriver, TimerRunsAcrossCalls) {
    TempDir ws;
    DriverSession d(ws.path());
    const std::string id = id_in(d.ask("create_project", R"({"title":"Mittens"})"));
    const std::string pid = R"({"projectId":")" + id + "\"}";
    const std::string idle = R"(ok:{"total_seconds":0,"active_session_started_at":null})";
    EXPECT_EQ(d.ask("get_timer", pid), idle);
    // Asking for the timer of a project that never ran one must not create its file.
    EXPECT_FALSE(fs::exists(ws.path() / "projects" / id / "timer.json"));
    const std::string started = d.ask("start_timer", pid);
    // The fraction of a second may be missing or have exactly 3, 6 or 9 digits, and the offset is
    // written +00:00, not Z.
    EXPECT_TRUE(std::regex_match(started, std::regex(R"re(ok:\{"total_seconds":0,"active_session_started_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00"\})re")))
        << started;
    EXPECT_EQ(d.ask("get_timer", pid), started);
    // Starting a running timer keeps the first start time, so no elapsed time is lost.
    EXPECT_EQ(d.ask("start_timer", pid), started);
    // The run may last less than a second, so any whole number passes, 0 included.
    EXPECT_TRUE(std::regex_match(d.ask("stop_timer", pid),
                                 std::regex(R"(ok:\{"total_seconds":\d+,"active_session_started_at":null\})")));
    const std::string file = slurp(ws.path() / "projects" / id / "timer.json");
    EXPECT_NE(file.find("\"duration_s\": "), std::string::npos) << file;
    EXPECT_EQ(d.ask("reset_timer", pid), idle);
    // For an unknown project start_timer passes on the system's own error, unlike get_project,
    // which answers Not found.
    EXPECT_EQ(d.ask("start_timer", R"({"projectId":"gone"})"), "err:IO error: No such file or directory (os error 2)");
}

// Two programs on one workspace (a second window, a second account of a sync
// client): their replacements of one record never write into one temporary
// file, so a reader between them sees one whole record or the other.
TEST(ProjectDriver, TwoProgramsOnOneWorkspaceNeverTearARecord) {
    TempDir ws;
    DriverSession first(ws.path()), second(ws.path());
    const std::string id = id_in(first.ask("create_project", R"({"title":"Shared"})"));
    const fs::path file = ws.path() / "projects" / id / "project.json";
    std::atomic<bool> writing = true;
    std::atomic<int> torn = 0, reads = 0;
    // Reads without pause while both writers work; a record that does not parse counts as torn.
    // The counts are atomic because this thread shares them with the test.
    std::jthread reader([&] {
        while (writing) {
            if (!rec::from_text<Project>(slurp(file))) ++torn;
            ++reads;
        }
    });
    auto rounds = [&](DriverSession& d, const std::string& who) {
        // Titles run from 208 characters ("first 0 " and the padding) to 211 ("second 149 "), so
        // the records differ in length. A failed ASSERT_EQ ends only this writer's loop.
        for (int k = 0; k < 150; ++k) {
            const std::string title = who + " " + std::to_string(k) + " " + std::string(200, 'x');
            ASSERT_EQ(d.ask("update_project", R"({"project":{"version":1,"id":")" + id + R"(","title":")" + title +
                                                  R"(","status":"active","yarn":[],"needles":[],"tags":[],"pattern_ids":[],)"
                                                  R"("timer_enabled":false,"created_at":"c","updated_at":"u"}})"),
                      "ok:null");
        }
    };
    {
        // Each writer has a session to itself. Both threads join at the end of this block, so the
        // lines after it run once all writing is done.
        std::jthread a([&] { rounds(first, "first"); });
        std::jthread b([&] { rounds(second, "second"); });
    }
    // Must come before the join: the reader leaves its loop only when this flag is false.
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_NE(first.ask("list_projects").find(id), std::string::npos);
    // A temporary file left by either program would show up here. The names are sorted because a
    // directory listing has no fixed order.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"annotations", "counters.json", "notes", "project.json"}));
}

}  // namespace
}  // namespace tf::test
