/*
 * Runs the project commands by name with JSON arguments against a temporary workspace and compares
 * both the answer and the files left on disk. The ProjectCommands fixture plants records with
 * store or spit, sends a request through call and reads the result back with stored or slurp,
 * while a settable clock makes the time stamps exact. Storage classes that fail, or that empty
 * renamed folders, are put in with state.replace to check that a command cut short leaves no half
 * project behind. ProjectRemnants adds the later opening of the workspace that sweeps away
 * leftovers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "commands/projects.hpp"
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// The answer text for errno 2, ENOENT, expected where a command goes to a project folder that does
// not exist.
const std::string kNoFile = "IO error: No such file or directory (os error 2)";

// Each reading-position field gets a value, so a test notices when a command drops or changes one.
// The stamps differ from those the tests expect from the clock, which shows whether a command
// wrote its own.
Project sample(std::string id) {
    Project p;
    p.id = std::move(id);
    p.title = "Socks";
    p.yarn = {"Merino"};
    p.tags = {"wool"};
    p.pattern_ids = {"pat-1"};
    p.last_open_pattern_id = "pat-1";
    p.last_open_page = 3;
    p.last_open_zoom = 1.5;
    p.last_open_scroll_x = 0.25;
    p.last_open_scroll_y = 0.5;
    p.created_at = "2024-04-01T08:00:00+00:00";
    p.updated_at = "2024-04-01T08:00:00+00:00";
    return p;
}

class ProjectCommands : public WorkspaceFixture {
protected:
    fs::path dir_of(const std::string& id) const { return root() / "projects" / id; }
    fs::path file_of(const std::string& id) const { return dir_of(id) / "project.json"; }
    void store(const Project& p) { spit(file_of(p.id), rec::to_pretty(p)); }
    Project stored(const std::string& id) const {
        auto p = rec::from_text<Project>(slurp(file_of(id)));
        // A record that does not parse marks the test as failed but does not stop it; the empty
        // Project returned lets the remaining checks run and report too.
        EXPECT_TRUE(p) << p.error().text();
        return p ? *p : Project{};
    }
    // The answer's text: the JSON value, or the error text.
    std::string text_of(const Answer& a) {
        if (a.ok) return a.json;
        // A failed answer still carries JSON, namely a string, so parsing it strips the quotes and
        // escapes. The value is used unchecked: an error answer of another shape breaks this
        // helper.
        auto v = json::parse(a.json);
        return v->as_string();
    }
};

TEST_F(ProjectCommands, CreateMakesFoldersRecordAndCounterFile) {
    // The blanks around the title are deliberate: the id is made from the trimmed, lower-cased
    // words, while the stored title keeps them.
    Answer a = call("create_project", R"({"title":" Cabled Autumn Sweater "})");
    ASSERT_TRUE(a.ok) << a.json;
    auto p = rec::from_text<Project>(a.json);
    ASSERT_TRUE(p);
    EXPECT_TRUE(std::regex_match(p->id, std::regex("cabled-autumn-sweater-[0-9a-f]{8}"))) << p->id;
    const fs::path dir = dir_of(p->id);
    EXPECT_TRUE(fs::is_directory(dir / "notes"));
    EXPECT_TRUE(fs::is_directory(dir / "annotations"));
    EXPECT_FALSE(fs::exists(dir / "timer.json"));
    // The whole text is compared, so key order, two-space indent, null for unset values and the
    // missing final line break are all part of the file format. A new field in the record has to
    // be added here as well.
    EXPECT_EQ(slurp(dir / "project.json"),
              "{\n  \"version\": 1,\n  \"id\": \"" + p->id + "\",\n  \"title\": \" Cabled Autumn Sweater \",\n"
              "  \"status\": \"active\",\n  \"yarn\": [],\n  \"needles\": [],\n  \"tags\": [],\n"
              "  \"pattern_ids\": [],\n  \"timer_enabled\": false,\n  \"last_open_pattern_id\": null,\n"
              "  \"last_open_page\": null,\n  \"last_open_zoom\": null,\n  \"last_open_scroll_x\": null,\n"
              "  \"last_open_scroll_y\": null,\n  \"created_at\": \"2024-05-01T10:00:00+00:00\",\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    // The answer and the file hold the same record, once compact and once indented.
    EXPECT_EQ(a.json, rec::to_compact(stored(p->id)));
    EXPECT_EQ(slurp(dir / "counters.json"),
              "{\n  \"version\": 1,\n  \"main\": {\n    \"id\": \"ctr-main\",\n    \"label\": \"Main Row\",\n"
              "    \"current_row\": 0,\n    \"target_rows\": null\n  },\n  \"subcounters\": [],\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    // Nothing else was left behind (no temporary files).
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"annotations", "counters.json", "notes", "project.json"}));
}

TEST_F(ProjectCommands, CreateMakesTheProjectsFolderWhenMissing) {
    fs::remove_all(root() / "projects");
    Answer a = call("create_project", R"({"title":""})");
    ASSERT_TRUE(a.ok) << a.json;
    // An empty title gives no words to build an id from, and "project" takes their place.
    EXPECT_THAT(a.json, StartsWith(R"({"version":1,"id":"project-)"));
}

TEST_F(ProjectCommands, CreateNeverWritesIntoAnExistingFolder) {
    const Project existing = sample("socks-aaaaaaaa");
    store(existing);
    const std::string before = slurp(file_of(existing.id));
    // Only the first eight characters of a draw reach the id. The first two draws both give
    // socks-aaaaaaaa, which is taken, so the third one names the project. A fourth request would
    // throw from at().
    std::vector<std::string> draws = {"aaaaaaaa-0000", "aaaaaaaa-1111", "bbbbbbbb-2222"};
    std::size_t next = 0;
    auto scripted = [&] { return draws.at(next++); };

    auto made = create_project(ctx, "Socks", scripted);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->id, "socks-bbbbbbbb");
    EXPECT_EQ(slurp(file_of(existing.id)), before);
    // A counter file here would show that create had started to fill the folder of the project
    // already present.
    EXPECT_FALSE(fs::exists(dir_of(existing.id) / "counters.json"));
    EXPECT_TRUE(fs::exists(file_of("socks-bbbbbbbb")));

    // When every draw clashes, nothing is written at all.
    auto always_same = [] { return std::string("aaaaaaaa-0000"); };
    // The number of draws must be bounded, or this call would never return. The answer is the one
    // for errno 17, EEXIST.
    auto clash = create_project(ctx, "Socks", always_same);
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().text(), "IO error: File exists (os error 17)");
    EXPECT_EQ(slurp(file_of(existing.id)), before);
}

TEST_F(ProjectCommands, CreateFailingPartWayLeavesNoHalfProject) {
    // These are the two folders and two files that make up a new project, so the failure strikes
    // at a different stage each time. No round may leave anything, since the next one expects an
    // empty projects folder again.
    for (const char* failing : {"notes", "annotations", "project.json", "counters.json"}) {
        SCOPED_TRACE(failing);
        state.replace(root(), given(std::make_shared<FailingStorage>(failing)));
        Answer a = call("create_project", R"({"title":"Socks"})");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(text_of(a), "IO error: No space left on device (os error 28)");
        EXPECT_TRUE(fs::is_empty(root() / "projects"));
        EXPECT_EQ(text_of(call("list_projects")), "[]");
    }
}

TEST_F(ProjectCommands, GetAnswersTheRecordOrNotFound) {
    store(sample("p1"));
    spit(dir_of("broken") / "project.json", "{\"version\":1");
    // The byte E9 followed by a quote is not valid UTF-8, so the read is refused before any JSON
    // parsing.
    spit(dir_of("latin1") / "project.json", "{\"title\":\"\xE9\"}");
    // A folder without project.json counts as no project and answers "Not found", not an IO error.
    fs::create_directories(dir_of("empty"));
    struct Case { std::string id; std::string expected; };
    // The broken text is 12 characters long, which is where column 12 comes from. "../p1" is
    // answered as not found, and an empty id likewise, although joining it would name the projects
    // folder itself.
    const Case cases[] = {
        {"p1", rec::to_compact(sample("p1"))},
        {"nope", "Not found: nope"},
        {"empty", "Not found: empty"},
        {"latin1", "IO error: stream did not contain valid UTF-8"},
        {"broken", "JSON error: EOF while parsing an object at line 1 column 12"},
        {"../p1", "Not found: ../p1"},
        {"", "Not found: "},
    };
    // The id is pasted into the JSON as it is, so a case must not hold quotes or backslashes.
    for (const Case& c : cases) EXPECT_EQ(text_of(call("get_project", R"({"projectId":")" + c.id + "\"}")), c.expected);
    EXPECT_EQ(text_of(call("get_project", R"({"projectId":5})")),
              "invalid args `projectId` for command `get_project`: invalid type: integer `5`, expected a string");
}

TEST_F(ProjectCommands, UpdateKeepsTheStoredReadingPosition) {
    clock.set("2024-06-01T12:00:00.500+00:00");
    // The argument: a changed title and a stale reading position.
    const std::string arg =
        R"({"project":{"version":1,"id":"p1","title":"Socks II","status":"complete","yarn":"Alpaca",)"
        R"("needles":["3mm","4mm"],"tags":["wool"],"pattern_ids":[],"timer_enabled":true,)"
        R"("last_open_pattern_id":"old","last_open_page":7,"created_at":"c","updated_at":"u","extra":{"x":1}}})";
    struct Case {
        std::string name;
        std::function<void()> before;
        std::optional<std::uint32_t> page_after;
        std::optional<std::string> pattern_after;
    };
    // With a readable record the stored page 3 and "pat-1" win over the argument's 7 and "old".
    // Where no record can be parsed there is nothing to keep, so the argument's values go in. The
    // folder itself must exist in each case, as update does not make it.
    const Case cases[] = {
        {"stored record", [&] { store(sample("p1")); }, 3, "pat-1"},
        {"stored file removed, folder kept", [&] { fs::create_directories(dir_of("p1")); }, 7, "old"},
        {"stored file broken", [&] { spit(file_of("p1"), "[1,2"); }, 7, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous round wrote, so the case without a file really starts without
        // one.
        fs::remove_all(dir_of("p1"));
        c.before();
        Answer a = call("update_project", arg);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "null");
        const Project after = stored("p1");
        EXPECT_EQ(after.title, "Socks II");
        EXPECT_EQ(after.status, ProjectStatus::Complete);
        EXPECT_EQ(after.yarn, std::vector<std::string>{"Alpaca"});
        EXPECT_EQ(after.needles, (std::vector<std::string>{"3mm", "4mm"}));
        EXPECT_TRUE(after.timer_enabled);
        // The creation stamp is taken from the argument even where the stored record has another;
        // the update stamp comes from the clock and replaces the argument's "u".
        EXPECT_EQ(after.created_at, "c");
        EXPECT_EQ(after.updated_at, "2024-06-01T12:00:00.500+00:00");
        EXPECT_EQ(after.last_open_page, c.page_after);
        EXPECT_EQ(after.last_open_pattern_id, c.pattern_after);
        EXPECT_EQ(slurp(file_of("p1")).find("extra"), std::string::npos);
    }
}

// The real disk, where reading one path fails as a failing disk would.
class UnreadableStorage final : public DiskStorage {
public:
    explicit UnreadableStorage(Path unreadable) : unreadable_(std::move(unreadable)) {}
    Result<std::string> read_to_string(const Path& p) const override {
        // Only the exact path fails, so the rest of the workspace stays readable and the error can
        // come from this one record.
        if (p == unreadable_) return fail(AppError::io_errno(EIO));
        return DiskStorage::read_to_string(p);
    }

private:
    Path unreadable_;
};

TEST_F(ProjectCommands, UpdateOverAnUnreadableRecordFailsAndWritesNothing) {
    const std::string arg =
        R"({"project":{"version":1,"id":"p1","title":"Socks II","status":"active","yarn":[],"needles":[],)"
        R"("tags":[],"pattern_ids":[],"timer_enabled":false,"created_at":"c","updated_at":"u"}})";
    std::string latin1 = rec::to_pretty(sample("p1"));
    // The result is still well-formed JSON apart from its encoding. It must fail as a read error,
    // unlike the broken JSON of the test above, which update writes over.
    latin1.replace(latin1.find("Socks"), 5, "Chaussettes \xE9t\xE9");
    struct Case {
        std::string name;
        std::string file_text;
        bool disk_fails;
        std::string expected;
    };
    const Case cases[] = {
        {"a title saved as Latin-1 by another program", latin1, false, "IO error: stream did not contain valid UTF-8"},
        {"a read the disk refuses", rec::to_pretty(sample("p1")), true, "IO error: Input/output error (os error 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(file_of("p1"), c.file_text);
        if (c.disk_fails) state.replace(root(), given(std::make_shared<UnreadableStorage>(file_of("p1"))));
        EXPECT_EQ(text_of(call("update_project", arg)), c.expected);
        // Byte for byte the old text: when the record cannot be read, its reading position would
        // be lost by writing, so the update has to stop first.
        EXPECT_EQ(slurp(file_of("p1")), c.file_text);
        // Puts the ordinary disk back, so a failing one does not carry over into a later round.
        state.replace(root());
    }
}

TEST_F(ProjectCommands, UpdateFailuresAndArgumentRules) {
    // The fields a valid record needs after its title. The cases add only the opening part, so
    // what they vary is the id or the title.
    const std::string valid_tail =
        R"("status":"active","yarn":[],"needles":[],"tags":[],"pattern_ids":[],"timer_enabled":false,)"
        R"("created_at":"c","updated_at":"u"})";
    // No project folder: the write fails and no folder is made.
    EXPECT_EQ(text_of(call("update_project", R"({"project":{"version":1,"id":"gone","title":"T",)" + valid_tail + "}")),
              kNoFile);
    EXPECT_FALSE(fs::exists(dir_of("gone")));
    // Joined to the path, ".." would name the workspace root, so it is refused as an id before any
    // write.
    EXPECT_EQ(text_of(call("update_project", R"({"project":{"version":1,"id":"..","title":"T",)" + valid_tail + "}")),
              "Not found: ..");
    // An argument breaking the record's rules never reaches the body.
    store(sample("p1"));
    const std::string before = slurp(file_of("p1"));
    // The record is checked while the arguments are decoded, and the message names the argument
    // and the first fault found.
    EXPECT_EQ(text_of(call("update_project", R"({"project":{"version":1,"id":"p1","title":"T"}})")),
              "invalid args `project` for command `update_project`: missing field `status`");
    EXPECT_EQ(text_of(call("update_project", R"({"project":"p1"})")),
              "invalid args `project` for command `update_project`: invalid type: string \"p1\", expected struct Project");
    EXPECT_EQ(slurp(file_of("p1")), before);
    // In an argument a repeated key keeps its last value.
    ASSERT_TRUE(call("update_project", R"({"project":{"version":1,"id":"p1","title":"A","title":"B",)" + valid_tail + "}").ok);
    EXPECT_EQ(stored("p1").title, "B");
}

TEST_F(ProjectCommands, TouchStampsOnlyUpdatedAt) {
    Project p = sample("p1");
    std::string text = rec::to_pretty(p);
    // Position 1 is just after the opening brace, so the text stays valid JSON with an unknown key
    // in front.
    text.insert(1, "\"kept_by_nobody\": [1, {\"a\": null}],");
    spit(file_of("p1"), text);
    clock.set("2024-06-02T09:30:00+00:00");
    Answer a = call("touch_project", R"({"projectId":"p1"})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    p.updated_at = "2024-06-02T09:30:00+00:00";
    // The file equals the sample with a new stamp: touching rewrites the whole record from its
    // known fields, and the extra key disappears.
    EXPECT_EQ(slurp(file_of("p1")), rec::to_pretty(p));

    spit(file_of("bad"), "{}");
    struct Case { std::string id; std::string expected; };
    const Case cases[] = {
        {"nope", kNoFile},
        {"bad", "JSON error: missing field `version` at line 1 column 2"},
        {"a/b", "Not found: a/b"},
    };
    // Both commands change a record already stored, so both must give the same error for the same
    // id. Neither may create the missing folder or alter the bad file, which the two checks after
    // the loop confirm.
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(call("touch_project", R"({"projectId":")" + c.id + "\"}")), c.expected);
        EXPECT_EQ(text_of(call("save_pattern_position", R"({"projectId":")" + c.id + R"(","page":0})")), c.expected);
    }
    EXPECT_EQ(slurp(file_of("bad")), "{}");
    EXPECT_FALSE(fs::exists(dir_of("nope")));
}

TEST_F(ProjectCommands, SavePatternPositionStoresClampsAndClears) {
    struct Case {
        std::string args;
        std::optional<std::string> pattern;
        std::optional<std::uint32_t> page;
        std::optional<double> zoom, x, y;
    };
    // Scroll values are held to 0..1, so -0.5 is stored as 0 and 1.7 as 1, while zoom is stored as
    // given, even -1. The page goes up to 4294967295, the largest 32-bit value. A key left out
    // clears its field just as null does: the last case ends with no pattern and no horizontal
    // scroll.
    const Case cases[] = {
        {R"("patternId":"pat-2","page":4,"zoom":2,"scrollX":0.3,"scrollY":0.6)", "pat-2", 4, 2.0, 0.3, 0.6},
        {R"("patternId":"pat-2","page":0,"zoom":-1,"scrollX":-0.5,"scrollY":1.7)", "pat-2", 0, -1.0, 0.0, 1.0},
        {R"("patternId":null,"page":4294967295,"zoom":null,"scrollX":null,"scrollY":null)", std::nullopt,
         4294967295u, std::nullopt, std::nullopt, std::nullopt},
        {R"("page":2,"zoom":0,"scrollY":1)", std::nullopt, 2, 0.0, std::nullopt, 1.0},
    };
    clock.set("2024-07-01T00:00:00+00:00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each round starts from a full reading position, so an empty field afterwards was cleared
        // by the command.
        store(sample("p1"));
        Answer a = call("save_pattern_position", R"({"projectId":"p1",)" + c.args + "}");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, "null");
        Project want = sample("p1");
        want.last_open_pattern_id = c.pattern;
        want.last_open_page = c.page;
        want.last_open_zoom = c.zoom;
        want.last_open_scroll_x = c.x;
        want.last_open_scroll_y = c.y;
        want.updated_at = "2024-07-01T00:00:00+00:00";
        EXPECT_EQ(slurp(file_of("p1")), rec::to_pretty(want));
    }
    // Refused arguments: nothing is read or written.
    store(sample("p1"));
    const std::string before = slurp(file_of("p1"));
    const std::string pre = "invalid args `";
    struct Refusal { std::string args; std::string text; };
    // A page must be written as an integer, so 1.0 is refused, whereas zoom accepts the integer 2
    // in the cases above. With two bad arguments the answer names patternId, which shows that it
    // is checked before page.
    const Refusal refusals[] = {
        {R"("page":-1)", pre + "page` for command `save_pattern_position`: invalid value: integer `-1`, expected u32"},
        {R"("page":1.0)", pre + "page` for command `save_pattern_position`: invalid type: floating point `1.0`, expected u32"},
        {R"("page":1,"zoom":"2")", pre + "zoom` for command `save_pattern_position`: invalid type: string \"2\", expected f64"},
        {R"("patternId":3,"page":"x")", pre + "patternId` for command `save_pattern_position`: invalid type: integer `3`, expected a string"},
        {R"("zoom":1)", pre + "page` for command `save_pattern_position`: command save_pattern_position missing required key page"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(text_of(call("save_pattern_position", R"({"projectId":"p1",)" + r.args + "}")), r.text);
    EXPECT_EQ(slurp(file_of("p1")), before);
}

TEST_F(ProjectCommands, DeleteRemovesTheFolderOnce) {
    store(sample("p1"));
    spit(dir_of("p1") / "notes" / "n.md", "x");
    // The project refers to this pattern, but patterns are kept on their own and must outlive it.
    spit(root() / "patterns" / "pat-1" / "meta.json", "{}");
    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":"p1"})")), "null");
    EXPECT_FALSE(fs::exists(dir_of("p1")));
    EXPECT_TRUE(fs::exists(root() / "patterns" / "pat-1" / "meta.json"));
    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":"p1"})")), "Not found: p1");
    // Followed literally, this id would remove the whole workspace; workspace.json still being
    // there proves that it was not.
    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":".."})")), "Not found: ..");
    EXPECT_TRUE(fs::exists(root() / "workspace.json"));
}

// The real disk with two faults a test may set: making or replacing a path
// named `full_at` fails as on a full disk, and with `removal_stops`,
// removing a folder of the temporary form (a project moved aside, or one
// being built) fails with "Permission denied" after taking the parts named
// in `taken_first`, as a removal does that meets, part-way, something
// another program holds or has just put there.
struct BrokenDisk final : DiskStorage {
    std::string full_at;
    bool removal_stops = false;
    std::vector<std::string> taken_first;

    Status create_dir_all(const Path& p) const override {
        // Compares the last part of the path only, so the fault strikes even though a new project
        // is built in a folder with a temporary name.
        if (p.filename() == full_at) return fail(AppError::io_errno(ENOSPC));
        return DiskStorage::create_dir_all(p);
    }
    Status write_atomic(const Path& p, std::string_view b) const override {
        if (p.filename() == full_at) return fail(AppError::io_errno(ENOSPC));
        return DiskStorage::write_atomic(p, b);
    }
    Status remove_dir_all(const Path& p) const override {
        // Folders with ordinary names are removed as usual. A delete that removed the project in
        // place, without moving it aside first, would therefore succeed here and fail the test's
        // expected error.
        if (!removal_stops || !is_temporary_name(p.filename().native())) return DiskStorage::remove_dir_all(p);
        // A part that is not there is reported as a test failure, so a misspelt name cannot pass
        // for a removal that took something.
        for (const std::string& part : taken_first) EXPECT_TRUE(DiskStorage::remove_file(p / part)) << part;
        return fail(AppError::io_errno(EACCES));
    }
};

class ProjectRemnants : public ProjectCommands {
protected:
    // The names in projects/.
    std::vector<std::string> in_projects() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root() / "projects")) names.push_back(e.path().filename());
        return names;
    }
    // Opens the workspace again two hours later, when what a request cut
    // short left is stale and the open's sweep takes it away.
    void reopen_later() {
        // The ordinary disk must come back first, since the broken one would refuse the sweep as
        // well.
        state.replace(root());
        // Counted from the real time and not from the fixture's fixed date, because files made on
        // the real disk carry real time stamps and must look two hours old.
        clock.set(format_rfc3339(std::chrono::system_clock::now() + std::chrono::hours(2)));
        // The command takes its folder from the dialog, so the answer has to be set up before the
        // call.
        dialogs.pick(root());
        ASSERT_TRUE(call("choose_workspace").ok);
    }
};

// Once a delete has moved the project aside, a removal stopped part-way
// leaves no listed half project: the project is gone from every list and
// command, the answer says what stopped it, and the rest is a temporary of
// the program's own that the next open takes away.
TEST_F(ProjectRemnants, DeleteStoppedPartWayListsNothingAndTheOpenTakesTheRest) {
    Project p = sample("p1");
    // A tag of its own lets the empty tag list below show that the project's tags went with it.
    p.tags = {"kept"};
    store(p);
    spit(dir_of("p1") / "notes" / "n.md", "x");
    spit(dir_of("p1") / "timer.json", R"({"version":1,"total_seconds":60,"sessions":[]})");
    auto disk = std::make_shared<BrokenDisk>();
    disk->removal_stops = true;
    // Taking one file leaves the folder moved aside incomplete, with project.json still in it; a
    // listing that looked into temporary folders would show it.
    disk->taken_first = {"timer.json"};
    state.replace(root(), given(disk));

    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":"p1"})")), "IO error: Permission denied (os error 13)");
    EXPECT_EQ(text_of(call("list_projects")), "[]");
    EXPECT_EQ(text_of(call("list_all_tags")), "[]");
    EXPECT_EQ(text_of(call("get_project", R"({"projectId":"p1"})")), "Not found: p1");
    // The id is free as soon as the folder has been moved, so a second delete finds no project and
    // does not try to finish the first.
    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":"p1"})")), "Not found: p1");
    const std::vector<std::string> left = in_projects();
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("p1.") && is_temporary_name(left[0])) << left[0];

    reopen_later();
    EXPECT_THAT(in_projects(), ::testing::IsEmpty());
}

// A new project is built under a name of the temporary form: a create that
// fails, even where its building folder cannot be taken away at once, lists
// nothing and leaves no folder under the new id; the next open takes the rest.
TEST_F(ProjectRemnants, CreateCutShortWithItsCleanupRefusedListsNothing) {
    for (const char* failing : {"notes", "annotations", "counters.json", "project.json"}) {
        SCOPED_TRACE(failing);
        auto disk = std::make_shared<BrokenDisk>();
        disk->full_at = failing;
        disk->removal_stops = true;
        state.replace(root(), given(disk));
        // The fixed draw makes the id known in advance. It can serve again in the next round
        // because the failed create leaves nothing under the id and the reopening clears the
        // building folder.
        auto made = create_project(ctx, "Socks", [] { return std::string("aaaaaaaa-0000"); });
        ASSERT_FALSE(made);
        // The answer keeps the first error, the full disk; the refused cleanup that follows, errno
        // 13, must not replace it.
        EXPECT_EQ(made.error().text(), "IO error: No space left on device (os error 28)");
        EXPECT_FALSE(fs::exists(dir_of("socks-aaaaaaaa")));
        EXPECT_EQ(text_of(call("list_projects")), "[]");
        const std::vector<std::string> left = in_projects();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with("socks-aaaaaaaa.") && is_temporary_name(left[0])) << left[0];

        reopen_later();
        EXPECT_THAT(in_projects(), ::testing::IsEmpty());
    }
}

// The real disk, but a folder renamed loses what it held, as on fusefat.
struct EmptyingRenames final : DiskStorage {
    Status rename_new(const Path& from, const Path& to) const override {
        // Returns at once if the rename fails, so the target is emptied only after a move that
        // took place.
        TF_TRY(DiskStorage::rename_new(from, to));
        fs::remove_all(to);
        fs::create_directory(to);
        return {};
    }
};

TEST_F(ProjectCommands, CreateWhereARenamedFolderLosesItsContentsStillMakesTheProject) {
    state.replace(root(), given(std::make_shared<EmptyingRenames>()));
    Answer a = call("create_project", R"({"title":"Socks"})");
    ASSERT_TRUE(a.ok) << a.json;
    const std::string id = rec::from_text<Project>(a.json)->id;
    // After such a rename the new folder is empty, so the project is listed, and its counters are
    // readable, only if create makes sure of the contents once the folder has its final name.
    EXPECT_NE(text_of(call("list_projects")).find(id), std::string::npos);
    EXPECT_TRUE(call("get_counters", R"({"projectId":")" + id + "\"}").ok);
    EXPECT_TRUE(fs::is_directory(dir_of(id) / "notes"));
    // One entry means that no building folder was left beside the project.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "projects"), fs::directory_iterator()), 1);
}

TEST_F(ProjectCommands, DeleteNeverReachesThroughALinkedFolder) {
    TempDir elsewhere;
    spit(elsewhere / "project.json", rec::to_pretty(sample("p1")));
    fs::create_directories(root() / "projects");
    // The link points to a folder with a valid record, so the refusal is due to the link and not
    // to a missing project.json.
    fs::create_directory_symlink(elsewhere.path(), dir_of("p1"));
    EXPECT_EQ(text_of(call("delete_project", R"({"projectId":"p1"})")), "Not found: p1");
    EXPECT_TRUE(fs::exists(elsewhere / "project.json"));
}

TEST_F(ProjectCommands, EveryCommandNeedsAWorkspace) {
    AppState empty;
    CommandContext bare{empty, dialogs, clock};
    // Goes round the fixture's call, whose context has a workspace open. The row is used without a
    // check, so each name in the list below must be a registered command.
    auto call_bare = [&](std::string_view name, std::string args) {
        const CommandRow* row = find_command(name);
        Args a(row->name, Payload(std::move(args)));
        return *row->run(bare, a).wait();
    };
    // The arguments are valid for their commands, so the refusal can come only from the missing
    // workspace. The last one gives the project as an array, its 16 values in the order of the
    // record's fields, which is accepted in place of an object.
    for (auto [name, args] : std::initializer_list<std::pair<const char*, const char*>>{
             {"list_projects", "{}"},
             {"list_all_tags", "{}"},
             {"create_project", R"({"title":"x"})"},
             {"get_project", R"({"projectId":"p"})"},
             {"touch_project", R"({"projectId":"p"})"},
             {"delete_project", R"({"projectId":"p"})"},
             {"save_pattern_position", R"({"projectId":"p","page":0})"},
             {"update_project", R"({"project":[1,"p","T","active",[],[],[],[],false,null,null,null,null,null,"c","u"]})"},
         })
        EXPECT_EQ(text_of(call_bare(name, args)), "Workspace not configured") << name;
}

}  // namespace
}  // namespace tf::test
