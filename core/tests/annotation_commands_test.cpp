// Annotation pages on a real workspace: what a page file reads as, in every
// state it can be in, and what a save writes.
#include "commands/annotations.hpp"
#include "commands/projects.hpp"
#include "json/value.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// Makes one project per test and keeps its id, from which the helpers build page paths and command
// arguments.
class AnnotationCommands : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        auto p = create_project(ctx, "Mittens");
        // A failed ASSERT returns from SetUp here, before p is dereferenced on the next line.
        ASSERT_TRUE(p);
        project = p->id;
    }
    fs::path page_file(const std::string& name) const { return root() / "projects" / project / "annotations" / name; }
    // Gives back only the JSON text, so a record and a refusal are compared in the same way. Both
    // ids are pasted in without escaping, so they must not hold quotes or backslashes.
    std::string get(const std::string& pattern, std::uint32_t page, const std::string& project_id) {
        return call("get_annotations", R"({"patternId":")" + pattern + R"(","page":)" + std::to_string(page) +
                                           R"(,"projectId":")" + project_id + "\"}")
            .json;
    }
    // Takes the record as finished JSON, which lets a test send ill-typed fields, and returns the
    // whole Answer so that ok can be checked as well as the text.
    Answer save(const std::string& record, const std::string& project_id) {
        return call("save_annotations", R"({"annotation":)" + record + R"(,"projectId":")" + project_id + "\"}");
    }

    std::string project;
};

// The answer is compared as one text, so key order and updated_at count too. markup_layer is a
// string that holds "[]", not an array.
const std::string kBlankX2 = R"({"version":1,"pattern_id":"X","page":2,"navigation_bars":[],"markup_layer":"[]",)"
                             R"("updated_at":"2024-05-01T10:00:00+00:00"})";

// A missing file gives the blank record. A file or folder that is there but does not read as a
// record gives an error text instead, so damaged data is not passed off as an empty page.
TEST_F(AnnotationCommands, OnlyAPageNeverSavedReadsAsAnEmptyPage) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // given the page file X-p2.json
        std::string answer;                          // the JSON answered, or the error text as a JSON string
    };
    const Case cases[] = {
        {"never saved", [](const fs::path&) {}, kBlankX2},
        {"not UTF-8", [](const fs::path& f) { spit(f, "{\"version\":1,\xff}"); },
         R"("IO error: stream did not contain valid UTF-8")"},
        {"a folder in its place", [](const fs::path& f) { fs::create_directories(f); },
         "\"IO error: Is a directory (os error 21)\""},
        {"empty", [](const fs::path& f) { spit(f, ""); }, R"("JSON error: EOF while parsing a value at line 1 column 0")"},
        {"an empty object", [](const fs::path& f) { spit(f, "{}"); },
         R"("JSON error: missing field `version` at line 1 column 2")"},
        // Bars saved before they had a thickness read as 6; unknown keys are skipped.
        {"older bars and an unknown key",
         [](const fs::path& f) {
             // The answer is written anew from the parsed record: navigation_bars moves ahead of
             // markup_layer, zoom is gone, and the whole number 1 for opacity comes back as 1.0.
             spit(f, R"({"version":1,"pattern_id":"X","page":2,"zoom":3,"markup_layer":"[{\"t\":1}]","updated_at":"u",)"
                     R"("navigation_bars":[{"id":"nav-1","axis":"horizontal","position":0.25,"color":"#ffcc00","opacity":1}]})");
         },
         R"({"version":1,"pattern_id":"X","page":2,"navigation_bars":[{"id":"nav-1","axis":"horizontal","position":0.25,)"
         R"("color":"#ffcc00","opacity":1.0,"thickness":6.0}],"markup_layer":"[{\"t\":1}]","updated_at":"u"})"},
        // The record answers as stored, with its own pattern and page.
        {"another page's record", [](const fs::path& f) { spit(f, R"({"version":1,"pattern_id":"Y","page":5,)"
                                                                  R"("navigation_bars":[],"markup_layer":"[]","updated_at":"u"})"); },
         R"({"version":1,"pattern_id":"Y","page":5,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or a folder under this name. remove_all clears
        // either one and accepts a path that is not there, so each case starts without a page.
        fs::remove_all(page_file("X-p2.json"));
        c.make(page_file("X-p2.json"));
        EXPECT_EQ(get("X", 2, project), c.answer);
    }
    // A project that does not exist has no annotations, and gains no folder.
    EXPECT_EQ(get("X", 2, "ghost"), kBlankX2);
    EXPECT_FALSE(fs::exists(root() / "projects" / "ghost"));
    // Even an existing project may lack its annotations folder. That too reads as the blank page,
    // and the read must not make the folder.
    fs::remove_all(root() / "projects" / project / "annotations");
    EXPECT_EQ(get("X", 2, project), kBlankX2);
    EXPECT_FALSE(fs::exists(root() / "projects" / project / "annotations"));
}

// The save replaces the file whole, so zoom from the earlier text is gone. Values are kept without
// judging their meaning: axis "sideways", position 1.5 and an empty updated_at all come back as
// sent.
TEST_F(AnnotationCommands, ASaveWritesTheRecordAsSentUnderItsOwnPatternAndPage) {
    spit(page_file("X-p3.json"), R"({"version":1,"pattern_id":"X","page":3,"navigation_bars":[],"markup_layer":"[]",)"
                                 R"("updated_at":"u","zoom":2})");
    const std::string record =
        R"({"version":7,"pattern_id":"X","page":3,"navigation_bars":[{"id":"nav-1","axis":"sideways","position":1.5,)"
        R"("color":"red","opacity":0.2,"thickness":12}],"markup_layer":"not json","updated_at":""})";
    const Answer saved = save(record, project);
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(saved.json, "null");
    // The stored form is indented by two spaces and ends without a newline. The thickness sent as
    // 12 is written as 12.0.
    EXPECT_EQ(slurp(page_file("X-p3.json")), R"({
  "version": 7,
  "pattern_id": "X",
  "page": 3,
  "navigation_bars": [
    {
      "id": "nav-1",
      "axis": "sideways",
      "position": 1.5,
      "color": "red",
      "opacity": 0.2,
      "thickness": 12.0
    }
  ],
  "markup_layer": "not json",
  "updated_at": ""
})");
    EXPECT_EQ(get("X", 3, project), R"({"version":7,"pattern_id":"X","page":3,"navigation_bars":[{"id":"nav-1",)"
                                    R"("axis":"sideways","position":1.5,"color":"red","opacity":0.2,"thickness":12.0}],)"
                                    R"("markup_layer":"not json","updated_at":""})");

    // The folder is made again when it is gone, for a project that exists.
    fs::remove_all(root() / "projects" / project / "annotations");
    // Page 0 is a valid page. The file name comes from the record itself: pattern Y and page 0
    // give Y-p0.json.
    ASSERT_TRUE(save(R"({"version":1,"pattern_id":"Y","page":0,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})",
                     project).ok);
    EXPECT_TRUE(fs::exists(page_file("Y-p0.json")));
}

TEST_F(AnnotationCommands, RefusedSavesTouchNothing) {
    // The pattern goes through the JSON writer, which adds its quotes and any escaping, so it is
    // passed in plain.
    const auto record = [](const std::string& pattern) {
        return R"({"version":1,"pattern_id":)" + json::to_string(json::Value::string(pattern)) +
               R"(,"page":0,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})";
    };
    // A save that lands after its project was deleted brings nothing back.
    ASSERT_TRUE(delete_project(ctx, project));
    struct Case { std::string record, project_id, error; };
    // Where both names are bad the pattern is the one reported: "a/b" with project "ghost" answers
    // with a/b. A page of 1.5 is refused as an argument, before the unknown project "p" matters.
    const Case cases[] = {
        {record("X"), project, "\"Not found: " + project + "\""},
        {record("X"), "ghost", "\"Not found: ghost\""},
        {record("X"), "..", "\"Not found: ..\""},
        {record("a/b"), "ghost", "\"Not found: a/b\""},
        {record("C:x"), "ghost", "\"Not found: C:x\""},
        {R"({"version":1,"pattern_id":"X","page":1.5,"navigation_bars":[],"markup_layer":"[]","updated_at":"u"})", "p",
         "\"invalid args `annotation` for command `save_annotations`: invalid type: floating point `1.5`, expected u32\""},
    };
    for (const auto& c : cases) EXPECT_EQ(save(c.record, c.project_id).json, c.error) << c.record;
    // An empty folder shows that neither the deleted project nor "ghost" was made by a refused
    // save.
    EXPECT_TRUE(fs::is_empty(root() / "projects"));

    EXPECT_EQ(call("get_annotations", R"({"patternId":"X","page":-1,"projectId":"p"})").json,
              "\"invalid args `page` for command `get_annotations`: invalid value: integer `-1`, expected u32\"");
    // A read in an unknown project normally gives a blank page, but a pattern that cannot be a
    // file name is refused even there.
    EXPECT_EQ(get("a:b", 0, "p"), "\"Not found: a:b\"");
}

// A page too large for any read to take back is refused, and the page as
// saved before stays.
TEST_F(AnnotationCommands, ASaveNoReadCouldTakeBackIsRefused) {
    // The markup is a run of plain letters, so it needs no escaping and its length in the file is
    // exactly the number asked for.
    const auto record = [](std::size_t strokes) {
        return R"({"version":1,"pattern_id":"X","page":0,"navigation_bars":[],"markup_layer":")" +
               std::string(strokes, 'k') + R"(","updated_at":"u"})";
    };
    ASSERT_EQ(save(record(3), project).json, "null");
    const std::string before = slurp(page_file("X-p0.json"));
    // The markup alone has kMaxRecordBytes letters, so the other fields take the record past that
    // size.
    EXPECT_EQ(save(record(kMaxRecordBytes), project).json, "\"IO error: File too large (os error 27)\"");
    EXPECT_EQ(slurp(page_file("X-p0.json")), before);
    // An empty name makes the path end in a slash, so parent_path() gives the annotations folder
    // itself.
    EXPECT_EQ(fs::directory_iterator(page_file("").parent_path())->path().filename(), "X-p0.json");
}

}  // namespace
}  // namespace tf::test
