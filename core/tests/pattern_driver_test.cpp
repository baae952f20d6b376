// A pattern's whole life through the real tallyfold-driver program, the way
// the interface drives it: import, list, read page by page, annotate, remove.
#include <gtest/gtest.h>

#include <regex>

#include "base64.hpp"
#include "driver_session.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

std::string field(const std::string& answer, const std::string& key) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(answer, m, std::regex("\"" + key + "\":\"([^\"]+)\""))) << answer;
    return m.size() > 1 ? m[1].str() : "";
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(PatternDriver, FromImportToRemoval) {
    TempDir ws, picked;
    const fs::path chart = picked / "Socks: v2.pdf";
    write_letter_pages(chart);
    DriverSession d(ws.path(), {"--pick", chart.string()});

    const std::string imported = d.ask("import_pattern", R"({"title":"Socks"})");
    const std::string id = field(imported, "id");
    EXPECT_EQ(imported, R"(ok:{"version":1,"id":")" + id + R"(","title":"Socks","filename":"Socks_ v2.pdf",)"
                        R"("file_type":"pdf","page_count":3,"created_at":")" + field(imported, "created_at") + "\"}");
    EXPECT_EQ(d.ask("list_patterns"), "ok:[" + imported.substr(3) + "]");
    // No file is queued for a second dialog: it is dismissed.
    EXPECT_EQ(d.ask("import_pattern", R"({"title":"Again"})"), "err:Not found: No file selected");

    const fs::path folder = ws.path() / "patterns" / id;
    const std::string page = R"({"patternId":")" + id + R"(","page":1,"scale":1.5})";
    const std::string rendered = d.ask("render_pdf_page", page);
    EXPECT_EQ(rendered, "ok:" + quoted(data_url("image/jpeg", slurp(folder / "_cache" / "p1-s15.jpg"))));
    // A page in the cache is answered without the document.
    fs::rename(folder / "Socks_ v2.pdf", picked / "away.pdf");
    EXPECT_EQ(d.ask("render_pdf_page", page), rendered);
    fs::rename(picked / "away.pdf", folder / "Socks_ v2.pdf");
    EXPECT_EQ(d.ask("get_pattern_asset_uri", R"({"patternId":")" + id + "\"}"),
              "ok:" + quoted(data_url("application/octet-stream", slurp(chart))));

    // Annotations of the project's page, and a page file that cannot be read.
    const std::string project = field(d.ask("create_project", R"({"title":"Socks"})"), "id");
    const std::string annotation = R"({"version":1,"pattern_id":")" + id +
                                   R"(","page":1,"navigation_bars":[],"markup_layer":"[]","updated_at":"t"})";
    const std::string in_project = R"(,"projectId":")" + project + "\"}";
    EXPECT_EQ(d.ask("save_annotations", R"({"annotation":)" + annotation + in_project), "ok:null");
    EXPECT_EQ(d.ask("get_annotations", R"({"patternId":")" + id + R"(","page":1)" + in_project), "ok:" + annotation);
    spit(ws.path() / "projects" / project / "annotations" / (id + "-p1.json"), "\xfe\xff");
    EXPECT_EQ(d.ask("get_annotations", R"({"patternId":")" + id + R"(","page":1)" + in_project),
              "err:IO error: stream did not contain valid UTF-8");

    // The project lists the pattern: removing it keeps the folder until the
    // project no longer does.
    const std::string stored = d.ask("get_project", R"({"projectId":")" + project + "\"}").substr(3);
    const std::string listing = std::regex_replace(stored, std::regex(R"("pattern_ids":\[\])"),
                                                   R"("pattern_ids":[")" + id + "\"]");
    ASSERT_NE(listing, stored);
    EXPECT_EQ(d.ask("update_project", R"({"project":)" + listing + "}"), "ok:null");
    EXPECT_EQ(d.ask("delete_pattern", R"({"patternId":")" + id + "\"}"), "ok:null");
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(d.ask("update_project", R"({"project":)" + stored + "}"), "ok:null");
    EXPECT_EQ(d.ask("delete_pattern", R"({"patternId":")" + id + "\"}"), "ok:null");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(d.ask("list_patterns"), "ok:[]");
    EXPECT_TRUE(fs::exists(chart));  // the picked file was only ever copied

    // A delayed save after the project is gone answers an error and brings nothing back.
    EXPECT_EQ(d.ask("delete_project", R"({"projectId":")" + project + "\"}"), "ok:null");
    EXPECT_EQ(d.ask("save_annotations", R"({"annotation":)" + annotation + in_project), "err:Not found: " + project);
    EXPECT_FALSE(fs::exists(ws.path() / "projects" / project));
}

}  // namespace
}  // namespace tf::test
