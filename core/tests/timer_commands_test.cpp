/*
 * Runs the timer commands by name against a real timer.json and compares the JSON answer and,
 * where it matters, the file left on disk. Tests write the file directly or leave it absent, so
 * they also cover input the commands themselves would not produce. The clock stands still until a
 * test moves it, which lets start times, end times and durations be compared exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <regex>

#include "commands/timer.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// Must equal the default reading of FixedClock, since tests that never set the clock expect this
// text as the start time.
const std::string kT0 = "2024-05-01T10:00:00+00:00";
// Answers carry just these two members; version and sessions appear in the file alone.
const std::string kIdle = R"({"total_seconds":0,"active_session_started_at":null})";

class TimerCommands : public WorkspaceFixture {
protected:
    // The base step comes first because it prepares the workspace. The project folder is made here
    // since the writing commands fail when it is missing.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        fs::create_directories(root() / "projects" / "p1");
    }
    fs::path file() const { return root() / "projects" / "p1" / "timer.json"; }
    void store(const TimerFile& t) { spit(file(), rec::to_pretty(t)); }
    // A file that does not parse marks the test failed but still returns an empty tracker, so the
    // caller's later checks run too.
    TimerFile stored() const {
        auto t = rec::from_text<TimerFile>(slurp(file()));
        EXPECT_TRUE(t) << t.error().text();
        return t ? *t : TimerFile{};
    }
    // Tells an untouched file from one replaced by a new file with equal bytes, which comparing
    // text cannot do. A failed stat yields 0.
    ino_t inode() const {
        struct stat st {};
        ::stat(file().c_str(), &st);
        return st.st_ino;
    }
    // A failed answer holds its message as a JSON string, so it is parsed to give the bare text.
    // The id is pasted in unescaped and must not contain quotes or backslashes.
    std::string run(std::string_view cmd, std::string id = "p1") {
        Answer a = call(cmd, R"({"projectId":")" + id + "\"}");
        if (a.ok) return a.json;
        return json::parse(a.json)->as_string();
    }
    static TimerFile running(std::string started, std::uint64_t total = 0) {
        TimerFile t;
        t.total_seconds = total;
        t.active_session_started_at = std::move(started);
        return t;
    }
};

TEST_F(TimerCommands, AbsentTracker) {
    EXPECT_EQ(run("get_timer"), kIdle);
    EXPECT_FALSE(fs::exists(file()));

    // Stopping with no file still writes a fresh tracker, which is why it is removed again before
    // start_timer is tried.
    EXPECT_EQ(run("stop_timer"), kIdle);
    EXPECT_EQ(slurp(file()),
              "{\n  \"version\": 1,\n  \"total_seconds\": 0,\n  \"active_session_started_at\": null,\n"
              "  \"sessions\": []\n}");

    fs::remove(file());
    EXPECT_EQ(run("start_timer"), R"({"total_seconds":0,"active_session_started_at":")" + kT0 + "\"}");
    EXPECT_EQ(slurp(file()),
              "{\n  \"version\": 1,\n  \"total_seconds\": 0,\n  \"active_session_started_at\": \"" + kT0 +
                  "\",\n  \"sessions\": []\n}");
}

TEST_F(TimerCommands, RunningTrackerIsReadWithoutWriting) {
    store(running("2024-05-01T09:00:00.5+00:00", 42));
    const std::string before = slurp(file());
    const ino_t ino = inode();
    const std::string answer = R"({"total_seconds":42,"active_session_started_at":"2024-05-01T09:00:00.5+00:00"})";
    EXPECT_EQ(run("get_timer"), answer);
    // With the clock an hour on, a second start that took a new start time would show up in the
    // answer.
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(run("start_timer"), answer);
    EXPECT_EQ(slurp(file()), before);
    EXPECT_EQ(inode(), ino);  // not even rewritten with the same bytes
}

TEST_F(TimerCommands, StoppingRecordsWholeSeconds) {
    using namespace std::chrono;
    struct Case {
        std::string started;
        nanoseconds after;  // clock reading after kT0
        std::uint64_t total_before;
        std::uint64_t duration;
        std::string ended;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Durations are cut, not rounded: 59.9 s counts as 59. A start that is in the future or
    // unreadable counts as 0, yet the session is still recorded. 11:59:30+02:00 is 09:59:30 UTC,
    // hence 30 s, and one nanosecond before kT0 to 999,999,999 after it is exactly 1 s.
    const Case cases[] = {
        {kT0, 59'900ms, 100, 59, "2024-05-01T10:00:59.900+00:00"},
        {kT0, 400ms, 100, 0, "2024-05-01T10:00:00.400+00:00"},
        {"2024-05-01T10:00:10+00:00", 0ms, 100, 0, kT0},                  // started in the future
        {"not a date", 5s, 100, 0, "2024-05-01T10:00:05+00:00"},
        {"2024-05-01T11:59:30+02:00", 0ms, 100, 30, kT0},                 // another offset
        {"2024-05-01T09:59:59.999999999Z", 999'999'999ns, 100, 1, "2024-05-01T10:00:00.999999999+00:00"},
        {"2024-05-01T09:59:55+00:00", 0ms, max - 2, 5, kT0},              // the total stops at its largest value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.started);
        // Undoes the advance of the previous case.
        clock.set(kT0);
        TimerFile before = running(c.started, c.total_before);
        // An earlier session shows that stopping appends to the list and keeps what was there.
        before.sessions.push_back({"s-0", "a", "b", 7});
        store(before);
        clock.advance(c.after);
        // Compares before adding, because the sum could wrap: max - 2 plus 5 would come out as 2
        // instead of staying at max.
        const std::uint64_t total = c.total_before > max - c.duration ? max : c.total_before + c.duration;
        EXPECT_EQ(run("stop_timer"),
                  R"({"total_seconds":)" + std::to_string(total) + R"(,"active_session_started_at":null})");
        const TimerFile after = stored();
        EXPECT_EQ(after.total_seconds, total);
        EXPECT_FALSE(after.active_session_started_at);
        ASSERT_EQ(after.sessions.size(), 2u);
        EXPECT_EQ(after.sessions[0].id, "s-0");
        const TimerSession& s = after.sessions[1];
        // The id differs from run to run, so its shape alone is checked: a lowercase version 4
        // UUID.
        EXPECT_TRUE(std::regex_match(s.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        EXPECT_EQ(s.started_at, c.started);
        EXPECT_EQ(s.ended_at, c.ended);
        EXPECT_EQ(s.duration_s, c.duration);
    }
}

// With no session running, a stop adds no entry and keeps version 2 and the total.
TEST_F(TimerCommands, StoppedTrackerIsRewrittenUnchanged) {
    TimerFile t;
    t.version = 2;
    t.total_seconds = 90;
    t.sessions.push_back({"s-1", kT0, kT0, 90});
    store(t);
    const std::string before = slurp(file());
    EXPECT_EQ(run("stop_timer"), R"({"total_seconds":90,"active_session_started_at":null})");
    EXPECT_EQ(slurp(file()), before);
}

TEST_F(TimerCommands, VersionAndUnknownMembersThroughStartStopAndReset) {
    // The members are out of order and active_session_started_at is absent, which still loads. The
    // unknown note is dropped at the first write, while version 2 lasts until reset_timer puts it
    // back to 1.
    spit(file(), R"({"sessions":[],"note":{"x":[1]},"total_seconds":5,"version":2})");
    EXPECT_EQ(run("start_timer"), R"({"total_seconds":5,"active_session_started_at":")" + kT0 + "\"}");
    EXPECT_EQ(stored().version, 2u);
    EXPECT_EQ(slurp(file()).find("note"), std::string::npos);
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(run("stop_timer"), R"({"total_seconds":8,"active_session_started_at":null})");
    EXPECT_EQ(stored().version, 2u);
    EXPECT_EQ(run("reset_timer"), kIdle);
    EXPECT_EQ(slurp(file()),
              "{\n  \"version\": 1,\n  \"total_seconds\": 0,\n  \"active_session_started_at\": null,\n"
              "  \"sessions\": []\n}");
}

TEST_F(TimerCommands, UnreadableOrBrokenFileIsNeverReplacedByAFreshTracker) {
    // The maker is a function so that it runs inside the loop, after the previous case's file or
    // folder is gone.
    struct Case { std::string name; std::function<void()> make; std::string error; };
    // Columns count the bytes read so far: the first text is 13 characters long, so its error is
    // at column 13.
    const Case cases[] = {
        {"invalid JSON", [&] { spit(file(), "{\"version\":1,"); }, "JSON error: EOF while parsing an object at line 1 column 13"},
        {"not a TimerFile", [&] { spit(file(), "[1,2]"); }, "JSON error: invalid length 2, expected struct TimerFile with 4 elements at line 1 column 5"},
        {"negative total", [&] { spit(file(), R"({"version":1,"total_seconds":-1,"sessions":[]})"); },
         "JSON error: invalid value: integer `-1`, expected u64 at line 1 column 31"},
        {"bad session", [&] { spit(file(), R"({"version":1,"total_seconds":1,"sessions":[{"id":"x"}]})"); },
         "JSON error: missing field `started_at` at line 1 column 53"},
        {"repeated member", [&] { spit(file(), R"({"version":1,"total_seconds":1,"total_seconds":1,"sessions":[]})"); },
         "JSON error: duplicate field `total_seconds` at line 1 column 48"},
        {"not UTF-8", [&] { spit(file(), "{\"version\":1,\"total_seconds\":7,\"sessions\":[],\"x\":\"\xFF\"}"); },
         "IO error: stream did not contain valid UTF-8"},
        {"a folder", [&] { fs::create_directories(file()); fs::create_directories(file() / "inside"); },
         "IO error: Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file());
        c.make();
        // Stays empty for the folder case, which switches off the byte comparison below; the inner
        // folder serves as the evidence there.
        const std::string before = fs::is_regular_file(file()) ? slurp(file()) : "";
        for (const char* cmd : {"get_timer", "start_timer", "stop_timer"}) {
            EXPECT_EQ(run(cmd), c.error) << cmd;
            if (!before.empty()) EXPECT_EQ(slurp(file()), before) << cmd;
        }
        EXPECT_TRUE(fs::exists(file() / "inside") || fs::is_regular_file(file()));
        if (fs::is_regular_file(file())) {
            // reset_timer is the one way to start over.
            EXPECT_EQ(run("reset_timer"), kIdle);
            EXPECT_EQ(stored().sessions.size(), 0u);
        }
    }
}

TEST_F(TimerCommands, MissingProjectFolderOrWorkspace) {
    // Reading a project that does not exist gives the idle answer, while the writing commands fail
    // and must not create its folder.
    EXPECT_EQ(run("get_timer", "gone"), kIdle);
    for (const char* cmd : {"start_timer", "stop_timer", "reset_timer"})
        EXPECT_EQ(run(cmd, "gone"), "IO error: No such file or directory (os error 2)") << cmd;
    EXPECT_FALSE(fs::exists(root() / "projects" / "gone"));
    for (const char* cmd : {"get_timer", "start_timer", "stop_timer", "reset_timer"}) {
        // As a path this id would lead from projects back to the workspace root, so even get_timer
        // refuses it.
        EXPECT_EQ(run(cmd, ".."), "Not found: ..") << cmd;
        // Goes through call because run always supplies projectId; the expected text therefore
        // keeps its JSON quotes.
        EXPECT_EQ(call(cmd, "{}").json,
                  std::string("\"invalid args `projectId` for command `") + cmd + "`: command " + cmd +
                      " missing required key projectId\"");
    }

    // This state never gets a workspace, so the commands are run through a context built by hand
    // instead of the fixture's own.
    AppState empty;
    CommandContext bare{empty, dialogs, clock};
    for (const char* cmd : {"get_timer", "start_timer", "stop_timer", "reset_timer"}) {
        Args a(cmd, Payload(std::string(R"({"projectId":"p1"})")));
        EXPECT_EQ(find_command(cmd)->run(bare, a).wait()->json, "\"Workspace not configured\"") << cmd;
    }
}

}  // namespace
}  // namespace tf::test
