/*
 * Runs the note commands against a workspace on disk and compares their answers and the files they
 * leave, often byte for byte. A note is two files in its project's notes folder, both named by its
 * id: a record ending in .meta.json and a text ending in .md. The tests plant, remove or damage
 * either half behind the commands to see what each command makes of it. Times come from a clock
 * set by hand, so timestamps and the newest-first order can be checked exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "commands/notes.hpp"
#include "commands/projects.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// E0, F6 and DF are letters in Latin-1 but not valid UTF-8 here: E0 opens a three-byte sequence,
// and a space follows it. The literal is split before "e M" because a hex escape takes every hex
// digit it meets and would swallow the e.
const std::string kLatin1Text = "Maschenprobe: 22 M \xE0 10 cm, Gr\xF6\xDF" "e M";

class NoteCommands : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        auto p = create_project(ctx, "Socks");
        ASSERT_TRUE(p) << p.error().text();
        project = p->id;
    }

    fs::path notes() const { return root() / "projects" / project / "notes"; }
    // The answer's text: the JSON value, or the error text.
    static std::string text_of(const Answer& a) { return a.ok ? a.json : json::parse(a.json)->as_string(); }
    // Further members are passed without a leading comma and go in unescaped, so they must be
    // valid JSON already: "noteId":"n1" gives {"projectId":"...","noteId":"n1"}.
    std::string args(const std::string& more = "") const {
        return R"({"projectId":")" + project + "\"" + (more.empty() ? "" : "," + more) + "}";
    }
    // Serialised with the records' own writer, so a listing that leaves such a file out does so
    // for its name. updated_at may be any string, even the plain "t" used below.
    static std::string note_json(const std::string& id, const std::string& updated_at) {
        NoteMeta n;
        n.id = id;
        n.title = "T " + id;
        n.created_at = "2024-01-01T00:00:00+00:00";
        n.updated_at = updated_at;
        return rec::to_pretty(n);
    }
    std::vector<std::string> listed_ids() {
        Answer a = call("list_notes", args());
        EXPECT_TRUE(a.ok) << a.json;
        const auto parsed = json::parse(a.json);
        std::vector<std::string> ids;
        for (const json::Value& n : parsed->as_array()) ids.push_back(n.find("id")->as_string());
        return ids;
    }
    // The title is a JSON literal, quotes included. If the answer is no record, the test has
    // already failed, and the blank one only lets it run on.
    NoteMeta created(const std::string& title_json) {
        Answer a = call("create_note", args(R"("title":)" + title_json));
        EXPECT_TRUE(a.ok) << a.json;
        auto n = rec::from_text<NoteMeta>(a.json);
        EXPECT_TRUE(n);
        return n ? *n : NoteMeta{};
    }

    std::string project;
};

TEST_F(NoteCommands, ListingKeepsReadableJsonRecordsNewestFirst) {
    // Which entries are records: the last extension must be exactly "json".
    spit(notes() / "a.meta.json", "{\"version\": 1, \"id\":");
    spit(notes() / "b.json", note_json("b", "2024-05-01T10:00:00+00:00"));
    spit(notes() / "C.JSON", note_json("C", "2024-05-09T10:00:00+00:00"));
    // A name that is only a leading dot and letters has no extension by the rules of
    // std::filesystem.
    spit(notes() / ".json", note_json("dot", "2024-05-09T10:00:00+00:00"));
    spit(notes() / "d.meta.tmp", note_json("tmp", "2024-05-09T10:00:00+00:00"));
    spit(notes() / "d.md", note_json("md", "2024-05-09T10:00:00+00:00"));
    spit(notes() / "e.meta.json", "{\"version\":\"1\",\"id\":\"e\",\"title\":\"\",\"created_at\":\"\",\"updated_at\":\"\"}");
    fs::create_directories(notes() / "x.json");
    // A fraction sorts after no fraction, byte for byte: ".500" is newer.
    spit(notes() / "f.meta.json", note_json("f", "2024-05-01T10:00:00.500+00:00"));
    spit(notes() / "g.meta.json", note_json("g", "2024-04-01T10:00:00+00:00"));
    // f and b agree up to the seconds; then '.' (byte 0x2E) meets '+' (0x2B), so f is the greater
    // and comes first. g is a month older.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"f", "b", "g"}));

    Answer a = call("list_notes", args());
    EXPECT_THAT(a.json, ::testing::StartsWith(R"([{"version":1,"id":"f","title":"T f","created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-05-01T10:00:00.500+00:00"},)"));

    // Equal times keep the folder's listing order, however many records.
    fs::remove_all(notes());
    // The count matters: common std::sort implementations use insertion sort on short ranges,
    // which keeps ties in order by chance, so a handful of records could pass even with an
    // unstable sort.
    for (int k = 0; k < 40; ++k) spit(notes() / ("n" + std::to_string(k) + ".meta.json"), note_json("n" + std::to_string(k), "t"));
    std::vector<std::string> disk;
    const auto listed = DiskStorage().read_dir(notes());  // held: the loop must not outlive it
    for (const DirEntry& e : listed.value()) disk.push_back(e.name.substr(0, e.name.find('.')));
    EXPECT_EQ(listed_ids(), disk);

    // No folder, or no project, is an empty list.
    fs::remove_all(notes());
    EXPECT_EQ(call("list_notes", args()).json, "[]");
    EXPECT_EQ(call("list_notes", R"({"projectId":"nobody"})").json, "[]");
}

TEST_F(NoteCommands, CreateSaveRenameDeleteOfOneNote) {
    const NoteMeta n = created(R"("")");
    // A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(n.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << n.id;
    EXPECT_EQ(n.title, "");
    EXPECT_EQ(n.created_at, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(n.updated_at, n.created_at);
    EXPECT_EQ(slurp(notes() / (n.id + ".meta.json")),
              "{\n  \"version\": 1,\n  \"id\": \"" + n.id +
                  "\",\n  \"title\": \"\",\n  \"created_at\": \"2024-05-01T10:00:00+00:00\",\n"
                  "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    EXPECT_TRUE(fs::is_regular_file(notes() / (n.id + ".md")));
    EXPECT_EQ(fs::file_size(notes() / (n.id + ".md")), 0u);
    const std::string note = "\"noteId\":\"" + n.id + "\"";
    EXPECT_EQ(call("get_note_content", args(note)).json, "\"\"");
    clock.set("2024-05-01T11:00:00+00:00");
    const NoteMeta other = created(R"("Yarn")");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{other.id, n.id}));

    // The text is stored byte for byte, the record's time follows it.
    const std::string markdown = "# Sleeve\n\n- [ ] decrease *every* 6th row\t\xE2\x9C\x82\r\nend";
    // Later than the second note's 11:00 on the day before, so the save must bring the first note
    // back to the front.
    clock.set("2024-05-02T09:30:00.250+00:00");
    std::string content_json;
    json::Writer(content_json).string(markdown);
    ASSERT_EQ(call("save_note", args(note + ",\"content\":" + content_json)).json, "null");
    EXPECT_EQ(slurp(notes() / (n.id + ".md")), markdown);
    EXPECT_EQ(text_of(call("get_note_content", args(note))), content_json);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{n.id, other.id}));

    clock.set("2024-05-03T08:00:00+00:00");
    // The spaces around the title must survive. Only updated_at moves; created_at keeps the first
    // time.
    Answer renamed = call("rename_note", args(note + R"(,"title":"  Sleeve  ")"));
    ASSERT_TRUE(renamed.ok) << renamed.json;
    EXPECT_EQ(renamed.json, R"({"version":1,"id":")" + n.id +
                                R"(","title":"  Sleeve  ","created_at":"2024-05-01T10:00:00+00:00","updated_at":"2024-05-03T08:00:00+00:00"})");
    EXPECT_EQ(slurp(notes() / (n.id + ".md")), markdown);

    EXPECT_EQ(call("delete_note", args(note)).json, "null");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{other.id}));
    EXPECT_FALSE(fs::exists(notes() / (n.id + ".md")));
    // Deleting what is already gone, in whole or in part, is no failure.
    EXPECT_EQ(call("delete_note", args(note)).json, "null");
    fs::remove(notes() / (other.id + ".md"));
    EXPECT_EQ(call("delete_note", args("\"noteId\":\"" + other.id + "\"")).json, "null");
    EXPECT_TRUE(fs::is_empty(notes()));
}

// A missing file or folder reads as an empty note. Each other obstacle must come back as an error,
// or a caller could take existing text for empty.
TEST_F(NoteCommands, ContentIsEmptyOnlyWhenTheTextIsMissing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& md)> make;
        std::string answer;
    };
    // An answer that starts with a quote is the JSON text of a success; the others are error
    // texts.
    const Case cases[] = {
        {"no such note", [](const fs::path&) {}, "\"\""},
        {"no notes folder", [&](const fs::path&) { fs::remove_all(notes()); }, "\"\""},
        {"empty text", [](const fs::path& md) { spit(md, ""); }, "\"\""},
        {"text in another encoding", [](const fs::path& md) { spit(md, kLatin1Text); },
         "IO error: stream did not contain valid UTF-8"},
        {"a folder in its place", [](const fs::path& md) { fs::create_directories(md); },
         "IO error: Is a directory (os error 21)"},
        {"notes folder is a file", [&](const fs::path&) { fs::remove_all(notes()); spit(notes(), "x"); },
         "IO error: Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, because the one before may have left a file or a
        // folder in the way.
        fs::remove_all(notes());
        fs::create_directories(notes());
        c.make(notes() / "n1.md");
        Answer a = call("get_note_content", args(R"("noteId":"n1")"));
        EXPECT_EQ(a.ok, c.answer.front() == '"');
        EXPECT_EQ(text_of(a), c.answer);
    }
    // What could not be read is still there as it was.
    fs::remove_all(notes());
    spit(notes() / "n1.md", kLatin1Text);
    (void)call("get_note_content", args(R"("noteId":"n1")"));
    EXPECT_EQ(slurp(notes() / "n1.md"), kLatin1Text);
}

TEST_F(NoteCommands, CreateNeedsAnExistingProject) {
    Answer a = call("create_note", R"({"projectId":"nobody","title":"x"})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(text_of(a), "Not found: nobody");
    EXPECT_FALSE(fs::exists(root() / "projects" / "nobody"));

    // A project whose notes folder went missing gets it back.
    fs::remove_all(notes());
    const NoteMeta n = created(R"("Gauge")");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{n.id}));
    EXPECT_TRUE(fs::exists(notes() / (n.id + ".md")));
}

// A save depends on the notes folder and on the size of the text, not on the record: a missing or
// damaged record does not stop it, and is not made good either.
TEST_F(NoteCommands, SaveWritesTheTextWhateverBecomesOfTheRecord) {
    // A text without a record is written but never listed.
    EXPECT_EQ(call("save_note", args(R"("noteId":"loose","content":"a")")).json, "null");
    EXPECT_EQ(slurp(notes() / "loose.md"), "a");
    EXPECT_EQ(listed_ids(), std::vector<std::string>{});

    // A record that does not parse is left as it was.
    spit(notes() / "bad.meta.json", "{\"version\":");
    EXPECT_EQ(call("save_note", args(R"("noteId":"bad","content":"b")")).json, "null");
    EXPECT_EQ(slurp(notes() / "bad.md"), "b");
    EXPECT_EQ(slurp(notes() / "bad.meta.json"), "{\"version\":");

    // A text that no read would give back is refused, and nothing is
    // written: not the text, not a temporary, not the record's time. One at
    // the limit reads back whole.
    const NoteMeta note = created("\"Big\"");
    // Taken before the clock moves on, so that a changed updated_at would show in the comparison
    // below.
    const std::string note_record = slurp(notes() / (note.id + ".meta.json"));
    clock.set("2024-06-01T10:00:00+00:00");
    // One byte over the limit. save_note is called directly here, with no JSON around the text.
    auto over = save_note(ctx, project, note.id, std::string(kMaxRecordBytes + 1, 'k'));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "IO error: File too large (os error 27)");
    EXPECT_EQ(slurp(notes() / (note.id + ".md")), "");
    EXPECT_EQ(slurp(notes() / (note.id + ".meta.json")), note_record);
    ASSERT_TRUE(save_note(ctx, project, note.id, std::string(kMaxRecordBytes, 'k')));
    auto back = get_note_content(ctx, project, note.id);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->size(), kMaxRecordBytes);
    for (const auto& e : fs::directory_iterator(notes())) EXPECT_FALSE(is_temporary_name(e.path().filename().native()));

    // Without the folder nothing is written, and that is a failure.
    fs::remove_all(notes());
    // Unlike create_note, a save does not bring back a missing notes folder.
    Answer a = call("save_note", args(R"("noteId":"n1","content":"c")"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(text_of(a), "IO error: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(notes()));
}

// A rename needs the stored record, so one that is missing or does not parse is an error here,
// where the listing skips it and a save leaves it alone.
TEST_F(NoteCommands, RenameFailuresChangeNothing) {
    EXPECT_EQ(text_of(call("rename_note", args(R"("noteId":"missing","title":"x")"))), "Not found: missing");
    const std::string stored = "{\"version\":\"1\",\"id\":\"s\",\"title\":\"a\",\"created_at\":\"\",\"updated_at\":\"\"}";
    spit(notes() / "s.meta.json", stored);
    Answer a = call("rename_note", args(R"("noteId":"s","title":"x")"));
    EXPECT_FALSE(a.ok);
    EXPECT_THAT(text_of(a), ::testing::StartsWith("JSON error: invalid type: string \"1\", expected u32"));
    EXPECT_EQ(slurp(notes() / "s.meta.json"), stored);
}

// The record goes first, and a failure there ends the delete. So a blocked text leaves a note that
// has lost its record, while a blocked record leaves the text untouched.
TEST_F(NoteCommands, DeleteReportsAFileThatStays) {
    // Only a missing file is no failure; a note still on disk is never
    // answered as deleted.
    const NoteMeta n = created(R"("Keep")");
    const fs::path meta = notes() / (n.id + ".meta.json");
    const fs::path text = notes() / (n.id + ".md");
    const std::string note = "\"noteId\":\"" + n.id + "\"";

    fs::remove(text);
    // A folder under the text's name stands for a file that cannot be removed; its subfolder keeps
    // it from going as an empty folder would.
    fs::create_directories(text / "inside");
    Answer a = call("delete_note", args(note));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(text_of(a), "IO error: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(meta));
    EXPECT_TRUE(fs::exists(text));

    // The record that cannot go keeps the text with it.
    fs::remove_all(text);
    spit(text, "kept");
    fs::create_directories(meta / "inside");
    a = call("delete_note", args(note));
    EXPECT_EQ(text_of(a), "IO error: Is a directory (os error 21)");
    EXPECT_EQ(slurp(text), "kept");
}

// Ids become file names, so one that is empty, is "..", or holds a slash or a colon is refused,
// with the id echoed in the answer.
TEST_F(NoteCommands, RefusedIdsAndNoWorkspaceTouchNothing) {
    const std::pair<const char*, const char*> commands[] = {
        {"get_note_content", ""},
        {"save_note", R"(,"content":"x")"},
        {"rename_note", R"(,"title":"x")"},
        {"delete_note", ""},
    };
    for (const auto& [name, more] : commands) {
        for (const std::string id : {"..", "a/b", "", "a:b"}) {
            SCOPED_TRACE(std::string(name) + " " + id);
            // Here more brings its own comma, because it follows the noteId member within one
            // fragment.
            Answer a = call(name, args("\"noteId\":\"" + id + "\"" + more));
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(text_of(a), "Not found: " + id);
        }
        EXPECT_EQ(text_of(call(name, R"({"projectId":"..","noteId":"n")" + std::string(more) + "}")), "Not found: ..");
    }
    EXPECT_EQ(text_of(call("list_notes", R"({"projectId":"a/b"})")), "Not found: a/b");
    EXPECT_EQ(text_of(call("create_note", R"({"projectId":"..","title":""})")), "Not found: ..");
    EXPECT_TRUE(fs::is_empty(notes()));
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "projects"), {}), 1);

    // A state with no workspace set: each command must say so, even for a project id that exists.
    AppState none;
    CommandContext bare{none, dialogs, clock};
    const AppError unset = AppError::workspace_not_configured();
    EXPECT_EQ(list_notes(bare, project).error(), unset);
    EXPECT_EQ(get_note_content(bare, project, "n").error(), unset);
    EXPECT_EQ(create_note(bare, project, "t").error(), unset);
    EXPECT_EQ(save_note(bare, project, "n", "x").error(), unset);
    EXPECT_EQ(rename_note(bare, project, "n", "t").error(), unset);
    EXPECT_EQ(delete_note(bare, project, "n").error(), unset);
}

}  // namespace
}  // namespace tf::test
