/*
 * Runs the workspace commands against real temporary folders and checks both what they answer and
 * what they leave on disk. Some tests go through the fixture's call, with JSON arguments and
 * answers; others build a CommandContext from a state, scripted dialogs and a fixed clock and call
 * the command functions directly. A dialog's answer has to be queued before the choose_workspace
 * that uses it. The chosen folder is held in the state, while the settings live in its
 * workspace.json, so failure cases check that both stay as they were. The clock supplies the saved
 * times and the moment from which file ages are counted.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "commands/workspace.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using Workspace = WorkspaceFixture;

// The fixture has already opened its root, so the default file is there before any command runs.
// It is compared byte for byte: key order, two-space indent and no newline at the end all count.
TEST_F(Workspace, NewFolderGetsDefaultFileAndSettingsReadBack) {
    EXPECT_EQ(slurp(root() / "workspace.json"),
              "{\n  \"version\": 1,\n  \"theme\": \"latte\",\n  \"last_open_project_id\": null,\n"
              "  \"portrait_counters_bottom\": false,\n  \"custom_themes\": [],\n"
              "  \"stash_weight_unit\": \"g\",\n  \"stash_length_unit\": \"m\",\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    // The answer is compact and leaves out version and updated_at, which belong to the file and
    // not to the settings.
    Answer a = call("get_workspace_settings");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json,
              R"({"theme":"latte","last_open_project_id":null,"portrait_counters_bottom":false,)"
              R"("custom_themes":[],"stash_weight_unit":"g","stash_length_unit":"m"})");
}

}  // namespace
}  // namespace tf::test

namespace tf::test {
namespace {

// JSON text to be spliced into a list of themes. It carries a label and every colour because a
// theme with only an id is refused, as a later test shows.
const char* kTheme =
    R"({"id":"custom-1","label":"Mine","colors":{"bg":"#000000","surface":"#111111","surface_alt":"#222222",)"
    R"("border":"#333333","text":"#444444","text_muted":"#555555","primary":"#666666","primary_fg":"#777777",)"
    R"("accent":"#888888","success":"#999999","warning":"#aaaaaa","danger":"#bbbbbb"}})";

// With no folder chosen, asking for the path is no error and gives nothing, while commands that
// need the file fail with a message. Called as functions, they give the bare text, without the
// JSON quotes that call's answers have.
TEST(WorkspaceCommands, NothingWorksBeforeAFolderIsChosen) {
    AppState state;
    ScriptedDialogs dialogs;
    FixedClock clock;
    CommandContext ctx{state, dialogs, clock};
    EXPECT_EQ(get_workspace_path(state), std::nullopt);
    EXPECT_EQ(get_workspace_settings(ctx).error().text(), "Workspace not configured");
    EXPECT_EQ(save_custom_themes(ctx, {}).error().text(), "Workspace not configured");
}

TEST(WorkspaceCommands, ChoosingKeepsAnExistingFileAndCancelKeepsTheWorkspace) {
    TempDir a, b;
    AppState state;
    ScriptedDialogs dialogs;
    FixedClock clock;
    CommandContext ctx{state, dialogs, clock};

    // Compact, with an unusual version, a time that is no time, the same theme twice and several
    // settings left out: rewriting it in the program's own form would change its bytes, so the
    // comparison below would notice.
    const std::string stored = R"({"version":3,"theme":"night","updated_at":"t","custom_themes":[)" +
                               std::string(kTheme) + "," + kTheme + "]}";
    spit(b / "workspace.json", stored);

    dialogs.pick(a.path());
    ASSERT_EQ(*choose_workspace(ctx), a.path().string());
    // Directory order is unspecified, hence the sort. The list is exact: opening a new folder
    // makes no stash folder.
    std::vector<std::string> made;
    for (auto& e : std::filesystem::directory_iterator(a.path())) made.push_back(e.path().filename());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"patterns", "projects", "workspace.json"}));

    // A dismissed dialog and an answer that is no local path fail with different messages, and
    // after both the first folder is still the chosen one.
    dialogs.dismiss();
    EXPECT_EQ(choose_workspace(ctx).error().text(), "Cancelled");
    dialogs.not_local("not a local path");
    EXPECT_EQ(choose_workspace(ctx).error().text(), "Not found: not a local path");
    EXPECT_EQ(*get_workspace_path(state), a.path().string());

    // Chosen twice, so that opening a folder that is already prepared is covered too; neither time
    // may the stored file be touched.
    dialogs.pick(b.path());
    ASSERT_TRUE(choose_workspace(ctx));
    dialogs.pick(b.path());
    ASSERT_TRUE(choose_workspace(ctx));
    EXPECT_EQ(slurp(b / "workspace.json"), stored);
    auto settings = get_workspace_settings(ctx);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->theme, "night");
    // Both copies of the theme come back: reading does not drop duplicates by id.
    EXPECT_EQ(settings->custom_themes.size(), 2u);
}

// Opening a workspace takes away what replacements cut short by a crash
// left: the program's own temporaries, once older than an hour, of exactly
// their name form, in the folders the layout names and only where their
// record shows the program made them. Nothing of a person's goes, whatever
// its name or age: not at the root, not in a folder of their own, not in a
// sync service's or a repository's hidden folder, not through a link.
TEST(WorkspaceCommands, OpeningRemovesStaleTemporariesAndNothingElse) {
    TempDir ws, elsewhere;
    AppState state;
    ScriptedDialogs dialogs;
    FixedClock clock;
    CommandContext ctx{state, dialogs, clock};
    // Ages count back from the fixed clock the command is given, not from the system's time, so 59
    // and 61 minutes stay on their own sides of the hour however slowly the test runs.
    auto aged = [&](const std::filesystem::path& p, std::chrono::minutes age) { make_older(p, clock.now(), age); };
    using namespace std::chrono_literals;
    // The records that make the folders the program's own.
    for (const char* record : {"projects/p/project.json", "patterns/x/meta.json", "stash/y.json"})
        spit(ws / record, "{}");
    // One for each folder of the layout. The form is a stem, a dot, sixteen lowercase hex digits
    // and .tmp; the stem may hold a dot itself, as n1.meta does.
    const std::vector<std::string> stale = {"workspace.0123456789abcdef.tmp",
                                            "projects/p/counters.0123456789abcdef.tmp",
                                            "projects/p/notes/n1.meta.fedcba9876543210.tmp",
                                            "projects/p/annotations/x-p0.0123456789abcdef.tmp",
                                            "patterns/x/meta.0123456789abcdef.tmp",
                                            "patterns/x/_cache/p0-s10.0011223344556677.tmp",
                                            "stash/y.0123456789abcdef.tmp",
                                            "stash/y/photo.8899aabbccddeeff.tmp"};
    // Near misses, grouped by what spares them: age, a missing or uppercase hex part, a further
    // extension, the place, a missing record or a leading dot. At the root even the stem matters:
    // backup stays where workspace goes.
    const std::vector<std::string> kept = {
        "projects/p/counters.1123456789abcdef.tmp",  // young
        "projects/p/counters.tmp",
        "projects/p/notes/n1.0123456789ABCDEF.tmp",
        "projects/p/notes/n1.0123456789abcdef.tmp.md",
        "stash/y/photo.jpg",
        // The person's, at the root and in folders the layout does not name.
        "backup.0123456789abcdef.tmp",
        "My Knitting/deep/er/x.0123456789abcdef.tmp",
        "other-app/cache.0123456789abcdef.tmp",
        "projects/p/My stuff/x.0123456789abcdef.tmp",
        // Hidden folders of sync services and tools, at the root and below.
        ".stversions/projects/p/counters.0123456789abcdef.tmp",
        ".dropbox.cache/x.0123456789abcdef.tmp",
        ".git/objects/pack/pack.0123456789abcdef.tmp",
        "projects/.stversions/counters.0123456789abcdef.tmp",
        "patterns/.sync/meta.0123456789abcdef.tmp",
        // Folders of projects/, patterns/ and stash/ without their record.
        "projects/@eaDir/counters.0123456789abcdef.tmp",
        "projects/half/counters.0123456789abcdef.tmp",
        "patterns/@eaDir/meta.0123456789abcdef.tmp",
        "stash/@eaDir/photo.0123456789abcdef.tmp",
        // Hidden names of the form, in the program's own folders.
        ".workspace.0123456789abcdef.tmp",
        "projects/p/.counters.0123456789abcdef.tmp",
        "projects/p/notes/.n1.0123456789abcdef.tmp",
        "patterns/x/_cache/.p0.0123456789abcdef.tmp",
        "stash/.y.0123456789abcdef.tmp",
        "patterns/.x.0123456789abcdef.tmp/photo.jpg",
    };
    for (const auto& rel : stale) spit(ws / rel, "left by a crash");
    for (const auto& rel : kept) spit(ws / rel, "someone's");
    for (const auto& rel : stale) aged(ws / rel, 61min);
    // Only the young file has 1123 in its name, so it alone gets 59 minutes. The rest are ten
    // hours old, so that age cannot be what saves them.
    for (const auto& rel : kept) aged(ws / rel, rel.find("1123") != std::string::npos ? 59min : 600min);
    // The folder needs ageing of its own, and after its photo is written, because adding a file
    // renews a folder's time.
    aged(ws / "patterns/.x.0123456789abcdef.tmp", 600min);
    // Neither a folder of the form nor a link of it is a temporary file, and
    // a link to a folder elsewhere is not followed into it.
    std::filesystem::create_directories(ws / "stash/d.0123456789abcdef.tmp");
    spit(elsewhere / "t.0123456789abcdef.tmp", "not the workspace's");
    aged(elsewhere / "t.0123456789abcdef.tmp", 600min);
    std::filesystem::create_symlink(elsewhere / "t.0123456789abcdef.tmp", ws / "stash/l.0123456789abcdef.tmp");
    std::filesystem::create_directory_symlink(elsewhere.path(), ws / "stash/away");
    // This record makes stash/away look like a yarn's own folder, so that being a link is the only
    // thing left to keep the sweep out.
    spit(ws / "stash/away.json", "{}");

    dialogs.pick(ws.path());
    ASSERT_TRUE(choose_workspace(ctx));
    for (const auto& rel : stale) EXPECT_FALSE(std::filesystem::exists(ws / rel)) << rel;
    // Comparing the content shows that the file is still there and also that nothing rewrote it.
    for (const auto& rel : kept) EXPECT_EQ(slurp(ws / rel), "someone's") << rel;
    EXPECT_TRUE(std::filesystem::is_directory(ws / "stash/d.0123456789abcdef.tmp"));
    EXPECT_TRUE(std::filesystem::is_symlink(ws / "stash/l.0123456789abcdef.tmp"));
    // This file could be reached by two ways, the link to it and the linked folder, and must
    // outlive both.
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "t.0123456789abcdef.tmp"));
}

// A folder of the layout that is a link leads to someone else's folder: the
// sweep goes through no link, so nothing there is removed, whatever its name
// and age, as for every other command.
TEST(WorkspaceCommands, OpeningSweepsNothingThroughALinkedFolder) {
    using namespace std::chrono_literals;
    // One layout folder replaced by a link, and what lies behind it.
    struct Case {
        std::string link;                 // below the workspace
        std::string record;               // what makes the folder around it the program's own
        std::vector<std::string> inside;  // files in the folder it leads to
    };
    // In the first three the link stands for a whole top folder, so the records lie behind it and
    // record is empty. In the last two a real project or pattern folder has its record in the
    // workspace and only a folder inside it is a link.
    const Case cases[] = {
        {"patterns", "", {"holiday-photos.0123456789abcdef.tmp/photo.jpg", "x/meta.json", "x/meta.0123456789abcdef.tmp"}},
        {"stash", "", {"inventory.0123456789abcdef.tmp", "y.json", "y/photo.0123456789abcdef.tmp"}},
        {"projects", "", {"p/project.json", "p/counters.0123456789abcdef.tmp", "q.0123456789abcdef.tmp/project.json"}},
        {"projects/p/notes", "projects/p/project.json", {"n1.meta.0123456789abcdef.tmp"}},
        {"patterns/x/_cache", "patterns/x/meta.json", {"p0-s10.0123456789abcdef.tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TempDir ws, elsewhere;
        AppState state;
        ScriptedDialogs dialogs;
        FixedClock clock;
        CommandContext ctx{state, dialogs, clock};
        // Written before the link is made, so it lands in a real folder of the workspace and not
        // behind the link.
        if (!c.record.empty()) spit(ws / c.record, "{}");
        for (const std::string& rel : c.inside) spit(elsewhere / rel, "not the workspace's");
        // A second loop, since each file written would renew the time of the folder it goes into.
        // The folders are aged as well because some bear a temporary's name themselves.
        for (const std::string& rel : c.inside) {
            make_older(elsewhere / rel, clock.now(), 600min);
            make_older((elsewhere / rel).parent_path(), clock.now(), 600min);
        }
        std::filesystem::create_directories((ws / c.link).parent_path());
        std::filesystem::create_directory_symlink(elsewhere.path(), ws / c.link);

        // The opening has to succeed: a linked folder is passed over by the sweep, not refused.
        dialogs.pick(ws.path());
        ASSERT_TRUE(choose_workspace(ctx));
        for (const std::string& rel : c.inside) EXPECT_EQ(slurp(elsewhere / rel), "not the workspace's") << rel;
        EXPECT_TRUE(std::filesystem::is_symlink(ws / c.link));
    }
}

TEST(WorkspaceCommands, AFolderThatCannotBePreparedKeepsThePreviousWorkspace) {
    TempDir a, other;
    AppState state;
    ScriptedDialogs dialogs;
    FixedClock clock;
    CommandContext ctx{state, dialogs, clock};
    // A first choice that works, so there is a previous workspace to keep.
    dialogs.pick(a.path());
    ASSERT_TRUE(choose_workspace(ctx));
    // A file where a folder is needed cannot be prepared, whoever runs this.
    spit(other / "plain-file", "x");
    dialogs.pick(other / "plain-file");
    auto r = choose_workspace(ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "IO error: Not a directory (os error 20)");
    // The state still names the first folder, so the new one may replace it only after it has been
    // prepared.
    EXPECT_EQ(*get_workspace_path(state), a.path().string());
}

TEST_F(Workspace, UpdateKeepsVersionAndStoredThemesAndStampsTheTime) {
    // Stored first, so that the empty custom_themes in the update below has something it could
    // wrongly wipe out.
    ASSERT_TRUE(call("save_custom_themes", std::string(R"({"customThemes":[)") + kTheme + "]}").ok);
    // The half second shows how fractions are written: .5 comes out as .500, while the whole
    // second in the default file has no fraction at all.
    clock.set("2024-06-01T08:30:00.5+00:00");
    // Units are not checked against a list: furlong is stored as sent.
    Answer a = call("update_workspace_settings",
                    R"({"settings":{"theme":"night","last_open_project_id":"p-1","portrait_counters_bottom":true,)"
                    R"("custom_themes":[],"stash_weight_unit":"oz","stash_length_unit":"furlong"}})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, "null");
    const std::string file = slurp(root() / "workspace.json");
    EXPECT_THAT(file, ::testing::HasSubstr("\"theme\": \"night\""));
    EXPECT_THAT(file, ::testing::HasSubstr("\"last_open_project_id\": \"p-1\""));
    EXPECT_THAT(file, ::testing::HasSubstr("\"stash_length_unit\": \"furlong\""));
    // The theme outlives an update that sent an empty list; themes change through
    // save_custom_themes alone.
    EXPECT_THAT(file, ::testing::HasSubstr("\"id\": \"custom-1\""));
    EXPECT_THAT(file, ::testing::HasSubstr("\"updated_at\": \"2024-06-01T08:30:00.500+00:00\""));
    EXPECT_THAT(file, ::testing::HasSubstr("    {\n      \"id\": \"custom-1\",\n      \"label\": \"Mine\",\n"
                                           "      \"colors\": {\n        \"bg\": \"#000000\",\n"));

    // Here the empty list is meant and clears the themes, while the theme setting saved by the
    // update stays.
    ASSERT_TRUE(call("save_custom_themes", R"({"customThemes":[]})").ok);
    EXPECT_THAT(slurp(root() / "workspace.json"), ::testing::HasSubstr("\"custom_themes\": [],"));
    EXPECT_THAT(slurp(root() / "workspace.json"), ::testing::HasSubstr("\"theme\": \"night\""));
}

TEST_F(Workspace, BadArgumentsAndBrokenFilesWriteNothing) {
    const std::string before = slurp(root() / "workspace.json");
    // The argument missing, null, an object in place of a list, and a list whose theme lacks its
    // fields. Only the start of each message is compared, as the reason after the colon differs.
    for (const char* args : {R"({})", R"({"customThemes":null})", R"({"customThemes":{}})",
                             R"({"customThemes":[{"id":"x"}]})"}) {
        Answer a = call("save_custom_themes", args);
        EXPECT_FALSE(a.ok);
        EXPECT_THAT(a.json, ::testing::StartsWith("\"invalid args `customThemes` for command `save_custom_themes`: "));
    }
    EXPECT_EQ(slurp(root() / "workspace.json"), before);

    // Both commands read the stored file first, so the update fails on it before writing and the
    // broken text stays for its owner to mend.
    spit(root() / "workspace.json", "{");
    EXPECT_EQ(call("get_workspace_settings").json, "\"JSON error: EOF while parsing an object at line 1 column 1\"");
    EXPECT_EQ(call("update_workspace_settings", R"({"settings":{"theme":"x"}})").json,
              "\"JSON error: EOF while parsing an object at line 1 column 1\"");
    EXPECT_EQ(slurp(root() / "workspace.json"), "{");

    // Only opening a workspace makes the file. A save that finds it gone reports that and does not
    // start a new one with defaults.
    std::filesystem::remove(root() / "workspace.json");
    EXPECT_EQ(call("get_workspace_settings").json, "\"IO error: No such file or directory (os error 2)\"");
    EXPECT_EQ(call("save_custom_themes", R"({"customThemes":[]})").json,
              "\"IO error: No such file or directory (os error 2)\"");
    EXPECT_FALSE(std::filesystem::exists(root() / "workspace.json"));
}

}  // namespace
}  // namespace tf::test
