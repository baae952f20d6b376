// A workspace that someone (or some sync client) has tampered with: links,
// FIFOs, devices and huge files where records belong, and leftovers of
// replacements that never finished. Commands fail with a text, never hang,
// abort or write outside the workspace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "json/value.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// A failed command answers with its text as a JSON string, so the text is parsed to take off
// quotes and escapes before a test compares it. An unexpected success is recorded as a failure
// with its answer and yields an empty text instead of trying to read the result as a string.
std::string error_text(const Answer& a) {
    EXPECT_FALSE(a.ok) << a.json;
    return a.ok ? "" : json::parse(a.json).value().as_string();
}

// ftruncate past the end lengthens the file without writing any data, so even gigabytes cost next
// to no disk where the file system keeps holes. The ASSERT macros need a function returning void,
// and they leave only this helper: the caller carries on after a failure.
void sparse_file(const fs::path& p, off_t size) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Every test begins with one real project in the workspace, its id kept in id, and with a second
// folder, outside, for what planted links point at. The real project is the control: after most
// attacks on its neighbours it must still be the only one listed.
class HostileWorkspace : public WorkspaceFixture {
protected:
    // The base fixture comes first because create_project needs the workspace it lays out. A fatal
    // failure in SetUp keeps the test body from running, so no test goes on with an empty id.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        Answer made = call("create_project", R"({"title":"Socks"})");
        ASSERT_TRUE(made.ok) << made.json;
        id = json::parse(made.json).value().find("id")->as_string();
    }
    fs::path project_dir() const { return root() / "projects" / id; }
    // Returns an object that is still open, {"projectId":"<id>" without its closing brace. The
    // caller adds either "}" or more keys such as ,"delta":1} to finish it; passed on as it is, it
    // would not parse.
    std::string pid() const { return R"({"projectId":")" + id + "\""; }
    // The ids list_projects answers, in order.
    std::vector<std::string> listed() {
        Answer a = call("list_projects");
        EXPECT_TRUE(a.ok) << a.json;
        std::vector<std::string> ids;
        // The parsed list gets a name so that it outlives the loop below, which walks its elements
        // by reference.
        const json::Value list = json::parse(a.json).value();
        for (const json::Value& s : list.as_array()) ids.push_back(s.find("id")->as_string());
        return ids;
    }

    std::string id;
    TempDir outside;
};

// Puts four things in the place of counters.json in turn and expects one and the same error from a
// command that reads and from one that changes the record. get_counters is also handed the delta
// it has no use for, so that both can share one argument text.
TEST_F(HostileWorkspace, RecordsAreReadOnlyFromRegularFilesOfBoundedSize) {
    const fs::path counters = project_dir() / "counters.json";
    // Taken before the first case, because each round deletes the file and puts these bytes back
    // at its end.
    const std::string good = slurp(counters);
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string error;
    };
    // The link must be refused for being a link, not for what it leads to: ELOOP (40) is what
    // Linux gives for opening a link with O_NOFOLLOW. The sparse file is a single byte over
    // kMaxRecordBytes, so it checks the limit from just above.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(counters.c_str(), 0644), 0); }, "IO error: not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", counters); },
         "IO error: Too many levels of symbolic links (os error 40)"},
        {"a sparse file above the limit", [&] { sparse_file(counters, kMaxRecordBytes + 1); },
         "IO error: File too large (os error 27)"},
        {"a folder", [&] { fs::create_directory(counters); }, "IO error: Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name has to be free, since mkfifo, create_symlink and create_directory do not
        // replace a file. remove_all takes away a folder as well, and of a link only the link
        // itself.
        fs::remove_all(counters);
        c.plant();
        for (const char* command : {"get_counters", "increment_main"})
            EXPECT_EQ(error_text(call(command, pid() + R"(,"delta":1})")), c.error) << command;
        // Nothing is stuck: the next command runs, and a good file counts again.
        EXPECT_EQ(listed(), std::vector<std::string>{id});
        // What was planted goes before the good bytes are written, as a plain write to the same
        // name could end up in the link's target or wait on the FIFO for a reader.
        fs::remove_all(counters);
        spit(counters, good);
        ASSERT_TRUE(call("increment_main", pid() + R"(,"delta":1})").ok);
    }
}

// Three folders whose project.json cannot be read stand beside the real project. The listing must
// pass over them and still succeed, while get_project, asked for one of them by name, has to tell
// why.
TEST_F(HostileWorkspace, BrokenProjectFilesAreLeftOutOfTheList) {
    fs::create_directories(root() / "projects" / "zero");
    fs::create_symlink("/dev/zero", root() / "projects" / "zero" / "project.json");
    fs::create_directories(root() / "projects" / "fifo");
    ASSERT_EQ(::mkfifo((root() / "projects" / "fifo" / "project.json").c_str(), 0644), 0);
    fs::create_directories(root() / "projects" / "huge");
    // off_t{2} makes the shift happen in off_t: 2 << 30 is 2147483648, one more than a 32-bit int
    // can hold.
    sparse_file(root() / "projects" / "huge" / "project.json", off_t{2} << 30);
    EXPECT_EQ(listed(), std::vector<std::string>{id});
    // A link is as good as absent; what stands there but is no record says so.
    const std::pair<const char*, const char*> answers[] = {
        {"zero", "Not found: zero"},
        {"fifo", "IO error: not a regular file"},
        {"huge", "IO error: File too large (os error 27)"},
    };
    for (const auto& [planted, answer] : answers)
        EXPECT_EQ(error_text(call("get_project", R"({"projectId":")" + std::string(planted) + "\"}")), answer);
    EXPECT_TRUE(call("list_all_tags").ok);
}

// The files outside the workspace that planted links point at, with their bytes.
struct Victims {
    std::map<fs::path, std::string> files;
    // Writes the file and remembers its bytes in one step, so the expected content cannot drift
    // from what was put on disk. Adding a path again replaces both.
    void add(const fs::path& p, const std::string& bytes) {
        spit(p, bytes);
        files[p] = bytes;
    }
    void expect_untouched() const {
        for (const auto& [p, bytes] : files) EXPECT_EQ(slurp(p), bytes) << p;
    }
};

// Each link sits at a fixed temporary name next to a record. A writer that opened such a name
// would follow the link and change the victim, so the four commands must succeed and still leave
// "precious" as it was.
TEST_F(HostileWorkspace, LinksAtTemporaryNamesAreNeverWrittenThrough) {
    Victims victims;
    victims.add(outside / "victim", "precious");
    // The names every writer of these records once shared.
    for (const fs::path& link : {project_dir() / "counters.tmp", project_dir() / "project.tmp",
                                 project_dir() / "timer.tmp", root() / "workspace.tmp"})
        fs::create_symlink(outside / "victim", link);
    EXPECT_TRUE(call("increment_main", pid() + R"(,"delta":1})").ok);
    EXPECT_TRUE(call("touch_project", pid() + "}").ok);
    EXPECT_TRUE(call("start_timer", pid() + "}").ok);
    EXPECT_TRUE(call("update_workspace_settings", R"({"settings":{"theme":"frost"}})").ok);
    victims.expect_untouched();
    // Shows that the new setting really reached the record; without this, a command that wrote
    // nothing at all would pass too.
    EXPECT_NE(slurp(root() / "workspace.json").find("frost"), std::string::npos);
}

TEST_F(HostileWorkspace, AProjectFolderThatIsALinkIsNoProjectToAnyCommand) {
    // A whole project outside the workspace, linked in as projects/evil.
    Victims victims;
    const fs::path away = outside / "evil";
    // The records outside are true copies of the real project's, so that the link is the only
    // reason for a command to refuse them.
    victims.add(away / "project.json", slurp(project_dir() / "project.json"));
    victims.add(away / "counters.json", slurp(project_dir() / "counters.json"));
    victims.add(away / "timer.json", R"({"version":1,"total_seconds":5,"active_session_started_at":null,"sessions":[]})");
    fs::create_directory_symlink(away, root() / "projects" / "evil");

    const std::string evil = R"({"projectId":"evil")";
    const std::string through_a_link = "IO error: Too many levels of symbolic links (os error 40)";
    struct Case { const char* command; std::string args, error; };
    // Two answers are right here. Looking the project up or deleting it finds nothing, as the
    // listing does, while the commands that go for a record below the folder report the link. None
    // may read, change or remove what lies behind it.
    const Case cases[] = {
        {"get_project", evil + "}", "Not found: evil"},
        {"delete_project", evil + "}", "Not found: evil"},
        {"touch_project", evil + "}", through_a_link},
        {"save_pattern_position", evil + R"(,"patternId":null,"page":1})", through_a_link},
        {"get_counters", evil + "}", through_a_link},
        {"increment_main", evil + R"(,"delta":1})", through_a_link},
        {"set_counter_row", evil + R"(,"counterId":"ctr-main","value":9})", through_a_link},
        {"get_timer", evil + "}", through_a_link},
        {"start_timer", evil + "}", through_a_link},
        {"reset_timer", evil + "}", through_a_link},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(call(c.command, c.args)), c.error) << c.command;

    std::string project = slurp(away / "project.json");
    // update_project takes the whole record, and the copy still carries the real project's id.
    // Without the swap to "evil" the command would address the real folder instead of the linked
    // one.
    project.replace(project.find(id), id.size(), "evil");
    EXPECT_EQ(error_text(call("update_project", R"({"project":)" + project + "}")), through_a_link);
    EXPECT_EQ(listed(), std::vector<std::string>{id});
    victims.expect_untouched();
    // The refused delete_project must leave the link as well, not only the files it points at.
    EXPECT_TRUE(fs::is_symlink(root() / "projects" / "evil"));
}

// Here the project folder is real and only the record in it is a link, first counters.json and
// then project.json. The file is copied outside before it is removed, so the link leads to a
// record that would read perfectly well if it were followed.
TEST_F(HostileWorkspace, ARecordThatIsALinkIsNotFollowed) {
    Victims victims;
    victims.add(outside / "counters.json", slurp(project_dir() / "counters.json"));
    fs::remove(project_dir() / "counters.json");
    fs::create_symlink(outside / "counters.json", project_dir() / "counters.json");
    EXPECT_EQ(error_text(call("increment_main", pid() + R"(,"delta":1})")),
              "IO error: Too many levels of symbolic links (os error 40)");

    victims.add(outside / "project.json", slurp(project_dir() / "project.json"));
    fs::remove(project_dir() / "project.json");
    fs::create_symlink(outside / "project.json", project_dir() / "project.json");
    EXPECT_EQ(error_text(call("get_project", pid() + "}")), "Not found: " + id);
    // The only project has lost its record to a link, so the list is empty, yet the command itself
    // still succeeds.
    EXPECT_TRUE(listed().empty());
    victims.expect_untouched();
}

TEST_F(HostileWorkspace, LeftoverTemporaryFilesAreNoRecords) {
    // What a replacement killed between creating and renaming leaves behind.
    const std::string record = slurp(project_dir() / "project.json");
    // A complete, valid record under the temporary name: anything that chose files by their
    // content or by the start of their name would take it for a project. The counters leftover
    // below is cut off in the middle instead, and would fail to parse if it were picked up.
    spit(project_dir() / "project.0123456789abcdef.tmp", record);
    spit(project_dir() / "counters.0123456789abcdef.tmp", "{\"version\":");
    spit(root() / "projects" / "project.fedcba9876543210.tmp", record);
    EXPECT_EQ(listed(), std::vector<std::string>{id});
    EXPECT_TRUE(call("increment_main", pid() + R"(,"delta":1})").ok);
    EXPECT_EQ(call("list_all_tags").json, "[]");

    // The stash lists yarn records by their ".json" name: a whole yarn record
    // left under a temporary name is not one.
    const Answer yarn = call("create_stash_yarn", R"({"yarn":{"brand":"Drops","name":"Alpaca","colorway":"",)"
                                                  R"("fiber":"","weight":"","project_ids":[],"notes":"","used_up":false}})");
    ASSERT_TRUE(yarn.ok) << yarn.json;
    const std::string yarn_id = json::parse(yarn.json).value().find("id")->as_string();
    spit(root() / "stash" / (yarn_id + ".0123456789abcdef.tmp"), slurp(root() / "stash" / (yarn_id + ".json")));
    spit(root() / "stash" / "containers.0123456789abcdef.tmp", "{}");
    const json::Value stash = json::parse(call("list_stash").json).value();
    // Stops the test before the next line indexes an element that may not be there.
    ASSERT_EQ(stash.as_array().size(), 1u);
    EXPECT_EQ(stash.as_array()[0].find("id")->as_string(), yarn_id);
}

// The counter must still go up although the file is mode 0444. A replacement by rename needs write
// permission on the folder, not on the file, and the new file then has to take over the old one's
// mode.
TEST_F(HostileWorkspace, AReadOnlyRecordStaysReadOnly) {
    const fs::path counters = project_dir() / "counters.json";
    fs::permissions(counters, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(call("increment_main", pid() + R"(,"delta":1})").ok);
    // Masked with perms::all, so only the nine read, write and execute bits are compared.
    EXPECT_EQ(fs::status(counters).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_NE(slurp(counters).find("\"current_row\": 1"), std::string::npos);
}

// An id longer than any file name can be is no id of anything there: each
// command answers as for any id with nothing behind it.
TEST_F(HostileWorkspace, AnIdTooLongForAnyNameIsNotThere) {
    // Linux file systems commonly allow 255 bytes in a name, so 300 make the lookup fail with
    // "name too long" rather than "no such file". The commands must treat both alike.
    const std::string long_id(300, 'x');
    const std::string arg = R"({"projectId":")" + long_id + "\"}";
    struct Case { const char* command; std::string args, answer; };
    const Case cases[] = {
        {"get_project", arg, "Not found: " + long_id},
        {"delete_project", arg, "Not found: " + long_id},
        {"list_notes", arg, "[]"},
        {"delete_pattern", R"({"patternId":")" + long_id + "\"}", "null"},
    };
    for (const Case& c : cases) {
        const Answer a = call(c.command, c.args);
        // One column serves both outcomes: the JSON of a command that succeeds, or else the text
        // of its error.
        EXPECT_EQ(a.ok ? a.json : error_text(a), c.answer) << c.command;
    }
    EXPECT_EQ(listed(), std::vector<std::string>{id});
}

TEST_F(HostileWorkspace, TextThatIsNotUtf8IsRefusedAsAnArgument) {
    const auto before = listed();
    // C3 opens a two-byte sequence that 28 cannot continue. The text before it, {"title":"Sock, is
    // 14 bytes long, hence column 15.
    EXPECT_EQ(error_text(call("create_project", "{\"title\":\"Sock\xC3\x28\"}")),
              "invalid args `title` for command `create_project`: invalid unicode code point at line 1 column 15");
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids. After pid() come the ten
    // bytes of ,"label":" and then the bad byte, hence size + 11. The error names projectId,
    // although the damage sits in label, because the argument text as a whole does not parse.
    EXPECT_EQ(error_text(call("add_subcounter", pid() + ",\"label\":\"\xED\xA0\x80\"}")),
              "invalid args `projectId` for command `add_subcounter`: invalid unicode code point at line 1 "
              "column " + std::to_string(pid().size() + 11));
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(slurp(project_dir() / "counters.json").find("\xED"), std::string::npos);
}

}  // namespace
}  // namespace tf::test
