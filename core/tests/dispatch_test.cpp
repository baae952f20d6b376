/*
 * Checks the command table from several sides: its own rules, the argument keys each command asks
 * for, and the JSON listings the driver prints from it. Further tests send calls through App and
 * watch when and on which thread the callback runs: a sync command answers before dispatch_command
 * returns, an async one from another thread. The last two cover what concurrent calls rely on,
 * which is starting in order of arrival and waiting while another holder has the state. Answers
 * that may come from another thread are passed through a promise, so a test waits for them instead
 * of polling.
 */
#include <atomic>
#include <cstdio>
#include <future>
#include <set>

#include "commands/workspace.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

TEST(CommandTable, NamesAreUniqueAndKeysFollowTheTable) {
    std::set<std::string_view> names;
    for (const CommandRow& c : command_table()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        // The bounds are inclusive: update_workspace_settings has 25 characters and sits on the
        // upper one. A longer or shorter new name needs them changed.
        EXPECT_GE(c.name.size(), 9u);
        EXPECT_LE(c.name.size(), 25u);
    }
    const CommandRow* choose = find_command("choose_workspace");
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->kind, CommandKind::Async);
    EXPECT_EQ(find_command("update_workspace_settings")->keys[0], "settings");
    EXPECT_EQ(find_command("save_custom_themes")->keys[0], "customThemes");
}

// Every command refuses an empty argument object by naming its first key,
// which checks that each wrapper reads its keys in the table's order.
TEST(CommandTable, EmptyArgumentsNameTheFirstKey) {
    TempDir dir;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    App app(dialogs);
    // Every key of these may be absent: the body runs and finds no workspace.
    const std::set<std::string_view> all_optional = {"import_stash"};
    for (const CommandRow& c : command_table()) {
        // For a command without keys an empty object is a complete call, so it would run instead
        // of being refused.
        if (c.keys.empty()) continue;
        std::promise<Answer> done;
        // The assertion comes before the wait because a name that isn't dispatched gets no
        // callback, and the future below would then block for good.
        ASSERT_TRUE(app.dispatch_command(c.name, std::string("{}"), [&](Answer a) { done.set_value(a); }));
        Answer a = done.get_future().get();
        EXPECT_FALSE(a.ok) << c.name;
        if (all_optional.contains(c.name)) {
            EXPECT_EQ(a.json, "\"Workspace not configured\"") << c.name;
            continue;
        }
        // Optional keys may be absent; the first required key is then named.
        EXPECT_NE(a.json.find("for command `" + std::string(c.name) + "`"), std::string::npos) << a.json;
    }
}

// What the driver prints for the flag.
void driver_print(const std::string& flag, std::string& text) {
    // ASSERT macros can only return from a void function, so the output goes back through `text`.
    // They end this function alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    FILE* out = ::popen((TALLYFOLD_DRIVER_PATH " " + flag).c_str(), "r");
    ASSERT_TRUE(out);
    char buf[4096];
    // Reads to the end before closing, and appends by count because fread puts no terminator after
    // the bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    ASSERT_EQ(::pclose(out), 0);
}

// What the interface's client is checked against: the driver prints the
// table it dispatches from, every row with its kind and keys in order.
TEST(CommandTable, DriverPrintsTheTableAsJson) {
    std::string text;
    ASSERT_NO_FATAL_FAILURE(driver_print("--command-table", text));
    auto printed = json::parse(text);
    ASSERT_TRUE(printed) << text;
    const auto table = command_table();
    // Has to stop the test on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(printed->as_array().size(), table.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
        const json::Value& row = printed->as_array()[k];
        EXPECT_EQ(row.find("name")->as_string(), table[k].name);
        EXPECT_EQ(row.find("kind")->as_string(), table[k].kind == CommandKind::Sync ? "sync" : "async");
        std::vector<std::string_view> keys;
        for (const json::Value& key : row.find("keys")->as_array()) keys.push_back(key.as_string());
        EXPECT_EQ(keys, table[k].keys) << table[k].name;
    }
    // Looking fields up by name can't see the order of keys or the spacing, so these two searches
    // check the printed text itself.
    EXPECT_TRUE(text.starts_with(R"([{"name":"get_workspace_path","kind":"sync","keys":[]},{"name":)")) << text;
    EXPECT_NE(text.find(R"({"name":"increment_main","kind":"sync","keys":["projectId","delta"]})"), std::string::npos);
}

// What the interface's records are checked against: the records the
// commands answer (TimerState), are sent (NewStashYarn) and hold
// (Subcounter in CounterFile, ImportConflict in an import's answer), once
// each, with their fields as read and written.
TEST(CommandTable, DriverPrintsTheRecordsTheCommandsExchange) {
    std::string text;
    ASSERT_NO_FATAL_FAILURE(driver_print("--record-fields", text));
    auto printed = json::parse(text);
    ASSERT_TRUE(printed) << text;
    EXPECT_EQ(text, record_fields_json() + "\n");
    std::set<std::string> names;
    for (const json::Value& record : printed->as_array())
        EXPECT_TRUE(names.insert(record.find("name")->as_string()).second) << record.find("name")->as_string();
    for (const char* name : {"TimerState", "NewStashYarn", "CounterFile", "Subcounter", "ImportConflict"})
        EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_FALSE(names.contains("TimerFile"));  // stored, never exchanged
    EXPECT_NE(text.find(R"({"name":"NoteMeta","fields":[)"
                        R"({"name":"version","type":"number","optional":false,"written":true},)"
                        R"({"name":"id","type":"string","optional":false,"written":true},)"
                        R"({"name":"title","type":"string","optional":false,"written":true},)"
                        R"({"name":"created_at","type":"string","optional":false,"written":true},)"
                        R"({"name":"updated_at","type":"string","optional":false,"written":true}]})"),
              std::string::npos)
        << text;
}

TEST(Dispatch, ExactNamesOnly) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    App app(dialogs);
    // The near misses are a different case, one character too few, one too many, nothing at all
    // and a leading space. The callback fails the test if it runs, so a refusal must also be
    // silent.
    for (const char* name : {"Get_workspace_path", "get_workspace_pat", "get_workspace_pathX", "", " get_workspace_path"})
        EXPECT_FALSE(app.dispatch_command(name, std::string("{}"), [](Answer) { FAIL(); })) << name;
    EXPECT_EQ(command_not_found_text("get_timerX"), "Command get_timerX not found");
}

TEST(Dispatch, SyncAnswersBeforeReturningAsyncAnswersFromAWorker) {
    TempDir dir;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    dialogs->pick(dir.path());
    App app(dialogs);
    Answer sync;
    int sync_calls = 0;
    // The unknown key is ignored, and the answer is null because no workspace has been chosen yet.
    ASSERT_TRUE(app.dispatch_command("get_workspace_path", std::string("{\"extra\":1}"), [&](Answer a) {
        sync = a;
        ++sync_calls;
    }));
    EXPECT_EQ(sync_calls, 1);
    EXPECT_EQ(sync.json, "null");

    std::promise<std::pair<Answer, std::thread::id>> done;
    std::atomic<int> async_calls = 0;
    ASSERT_TRUE(app.dispatch_command("choose_workspace", std::string("not json at all"), [&](Answer a) {
        ++async_calls;
        done.set_value({a, std::this_thread::get_id()});
    }));
    auto [answer, thread] = done.get_future().get();
    // The future is ready at the first answer. Waiting until the app is idle gives a wrong second
    // one time to be counted before the check.
    app.wait_idle();
    EXPECT_EQ(async_calls, 1);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(answer.ok) << answer.json;

    // The path chosen on the worker must now be visible to a sync call, which ties both kinds of
    // command to the same state.
    ASSERT_TRUE(app.dispatch_command("get_workspace_path", std::string("{}"), [&](Answer a) { sync = a; }));
    EXPECT_EQ(sync.json, answer.json);
}

TEST(ArrivalOrder, StartsRunInTheOrderTheirPlacesWereTaken) {
    ArrivalOrder order;
    std::vector<int> ran;
    // Places are taken in the order 1, 2, 3 but handed in as 3, 2, 1. Nothing runs until the first
    // arrives, which then releases the rest in turn, giving 1, 3. The empty second still has to be
    // handed in, or the third would wait behind it.
    const auto first = order.take_place(), second = order.take_place(), third = order.take_place();
    order.start_in_turn(third, [&] { ran.push_back(3); });
    order.start_in_turn(second, {});  // a call with nothing to start
    EXPECT_TRUE(ran.empty()) << "the first has not started";
    order.start_in_turn(first, [&] { ran.push_back(1); });
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    // With no earlier place outstanding, a new one starts at once, inside the call.
    order.start_in_turn(order.take_place(), [&] { ran.push_back(4); });
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(AppStateLock, HeldStateMakesOtherCommandsWait) {
    TempDir dir;
    AppState state;
    state.replace(dir.path());
    std::atomic<bool> released = false;
    // Declared outside the block on purpose: the future from std::async waits for its thread when
    // destroyed. Inside, it would be destroyed before `held`, and the thread would be waiting for
    // that very lock.
    std::future<bool> waiter;
    {
        auto held = state.hold();
        ASSERT_TRUE(held.workspace());
        waiter = std::async(std::launch::async, [&] {
            auto ws = state.current_workspace();
            return ws.has_value() && released.load();
        });
        // Gives the other thread time to reach the lock. A slow start can't fail the test, since
        // the future is then not ready either.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        // Set while the state is still held, so a waiter that got through too early reads false
        // and the last check fails.
        released = true;
    }
    EXPECT_TRUE(waiter.get());
}

}  // namespace
}  // namespace tf::test
