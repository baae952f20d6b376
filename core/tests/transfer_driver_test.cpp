// A project and a stash carried from one workspace to another through the
// real tallyfold-driver program: saved through its save dialog, picked again
// through its open dialog, and read back by the commands that own them.
#include <gtest/gtest.h>

#include <regex>

#include "driver_session.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// Gives the first capture group of the first match. When nothing matches, the check fails with the
// whole answer printed, yet the test goes on with an empty string, since a failed search leaves m
// with no groups.
std::string first_match(const std::string& text, const char* pattern) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << text;
    return m.size() > 1 ? m[1].str() : std::string();
}

TEST(TransferDriver, ProjectAndStashMoveToAnotherWorkspace) {
    TempDir home, away, out;
    const fs::path project_zip = out / "sock.zip", stash_zip = out / "stash.zip";
    // Kept outside the block because the second session looks for the same ids. The block's end
    // closes the first session before the other workspace is opened.
    std::string project_id, yarn_id;
    {
        // Picks are used up in the order the dialogs open, so they must stand in the order of the
        // exports below: project first, then stash.
        DriverSession d(home.path(), {"--pick", project_zip.string(), "--pick", stash_zip.string()});
        project_id = first_match(d.ask("create_project", R"({"title":"Sock: left?"})"), R"re("id":"([^"]+)")re");
        yarn_id = first_match(d.ask("create_stash_yarn", R"({"yarn":{"brand":"Drops","name":"Alpaca","colorway":"",)"
                                                         R"("color_hex":null,"fiber":"","weight":"dk",)"
                                                         R"("project_ids":[],"notes":"","used_up":false}})"),
                              R"re("id":"([^"]+)")re");
        EXPECT_EQ(d.ask("save_containers", R"({"containers":{"version":1,"containers":[{"id":"box-1","name":"Box",)"
                                           R"("color_hex":"","shape":"box","canvas_x":0,"canvas_y":0}],"updated_at":""}})"),
                  "ok:null");
        EXPECT_EQ(d.ask("export_project", R"({"projectId":")" + project_id + "\"}"),
                  "ok:\"" + project_zip.string() + "\"");
        EXPECT_EQ(d.ask("export_stash"), "ok:\"" + stash_zip.string() + "\"");
        EXPECT_EQ(d.ask("export_all_projects"), "err:Cancelled");  // no more answers queued
    }

    // The same two paths now answer the open dialogs, again in the order of the imports. Neither
    // import names a filePath, which is what makes it ask.
    DriverSession d(away.path(), {"--pick", project_zip.string(), "--pick", stash_zip.string()});
    EXPECT_EQ(d.ask("import_project", R"({"overwriteIds":[]})"), R"(ok:{"type":"success","imported":[")" + project_id + "\"]}");
    EXPECT_EQ(d.ask("import_stash"),
              R"(ok:{"added_yarns":1,"skipped_yarns":0,"added_containers":1,"skipped_containers":0})");

    const std::string listed = d.ask("list_projects");
    EXPECT_NE(listed.find(R"("title":"Sock: left?")"), std::string::npos) << listed;
    EXPECT_NE(d.ask("list_stash").find("\"id\":\"" + yarn_id + "\""), std::string::npos);
    EXPECT_NE(d.ask("get_containers").find(R"("id":"box-1")"), std::string::npos);
    // The counters file has to arrive byte for byte, which is why both workspaces are still on
    // disk here.
    EXPECT_EQ(slurp(away / ("projects/" + project_id + "/counters.json")),
              slurp(home / ("projects/" + project_id + "/counters.json")));

    // The second time the project is there: a conflict, settled by naming it.
    const std::string again = "{\"filePath\":\"" + project_zip.string() + "\",\"overwriteIds\":[]}";
    // Both picks are spent, so the path goes in the arguments. rfind with position 0 tests only
    // how the answer starts; what follows the path is not compared.
    EXPECT_EQ(d.ask("import_project", again).rfind(R"(ok:{"type":"conflict","file_path":")" + project_zip.string(), 0),
              0u);
    EXPECT_EQ(d.ask("import_project", "{\"filePath\":\"" + project_zip.string() + "\",\"overwriteIds\":[\"" +
                                          project_id + "\"]}"),
              R"(ok:{"type":"success","imported":[")" + project_id + "\"]}");
}

}  // namespace
}  // namespace tf::test
