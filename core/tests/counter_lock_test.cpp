// increment_main and set_counter_row keep the state lock through their whole
// read-modify-write; the other counter commands do not. A storage whose read
// can be held open shows who waits for whom.
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;

// The real disk, except that a read of counters.json can be made to stop
// until the test lets it go on.
class GatedStorage final : public DiskStorage {
public:
    // The next read of a counter file waits inside until release().
    void arm() {
        std::lock_guard lock(m_);
        armed_ = true;
        open_ = false;
    }
    void wait_until_parked() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return parked_; });
    }
    void release() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

    Result<std::string> read_to_string(const Path& p) const override {
        if (p.filename() == "counters.json") {
            std::unique_lock lock(m_);
            if (armed_) {
                armed_ = false;
                parked_ = true;
                cv_.notify_all();
                cv_.wait(lock, [&] { return open_; });
                parked_ = false;
            }
        }
        return DiskStorage::read_to_string(p);
    }

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    mutable bool armed_ = false, parked_ = false, open_ = false;
};

class CounterLock : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        CounterFile f;
        f.updated_at = "t";
        spit(file(), rec::to_pretty(f));
        state.replace(root(), given(gated));
    }
    std::filesystem::path file() const { return root() / "projects" / "p1" / "counters.json"; }
    int stored_main_row() { return rec::from_text<CounterFile>(slurp(file()))->main.current_row; }

    // True when another thread can take the state lock (within a generous time).
    bool lock_is_free(const AppState& s) {
        auto taken = std::async(std::launch::async, [&] { (void)s.current_workspace(); });
        return taken.wait_for(10s) == std::future_status::ready;
    }

    std::shared_ptr<GatedStorage> gated = std::make_shared<GatedStorage>();
};

struct Holder {
    const char* command;
    const char* args;
    int row_after;    // the main counter's row once the command has written
    bool holds_lock;
};

TEST_F(CounterLock, OthersWaitWhileTheCountIsBeingStored) {
    const Holder cases[] = {
        {"increment_main", R"({"projectId":"p1","delta":1})", 1, true},
        {"set_counter_row", R"({"projectId":"p1","counterId":"ctr-main","value":5})", 5, true},
        // The others take the workspace and let go before their file work.
        {"reset_counter", R"({"projectId":"p1","counterId":"ctr-main"})", 1, false},
    };
    for (const Holder& h : cases) {
        SCOPED_TRACE(h.command);
        spit(file(), rec::to_pretty(CounterFile{.updated_at = "t"}));
        gated->arm();
        Answer first;
        std::jthread counting([&] { first = call(h.command, h.args); });
        gated->wait_until_parked();  // the command is between its read and its write

        std::atomic<bool> read_done = false, switch_done = false;
        Answer read;
        std::jthread reader([&] {
            read = call("get_counters", R"({"projectId":"p1"})");
            read_done = true;
        });
        // A change of workspace (to the same folder, so the reader's answer
        // does not depend on who goes first).
        std::jthread switcher([&] {
            state.replace(root());
            switch_done = true;
        });

        if (h.holds_lock) {
            std::this_thread::sleep_for(200ms);
            EXPECT_FALSE(read_done);
            EXPECT_FALSE(switch_done);
        } else {
            switcher.join();
            reader.join();
            EXPECT_TRUE(read.ok) << read.json;
            EXPECT_NE(read.json.find(R"("current_row":0)"), std::string::npos) << "read before the write";
        }
        gated->release();
        counting.join();
        if (reader.joinable()) reader.join();
        if (switcher.joinable()) switcher.join();
        ASSERT_TRUE(first.ok) << first.json;
        EXPECT_EQ(stored_main_row(), h.row_after);
        if (h.holds_lock) {
            // The waiting read came after the write.
            EXPECT_NE(read.json.find("\"current_row\":" + std::to_string(h.row_after)), std::string::npos)
                << read.json;
        }
        state.replace(root(), given(gated));
    }
}

TEST_F(CounterLock, EveryFailureReleasesTheLock) {
    spit(root() / "projects" / "broken" / "counters.json", "{");
    spit(root() / "projects" / "nowrite" / "counters.json", slurp(file()));
    state.replace(root(), given(std::make_shared<FailingStorage>(root() / "projects" / "nowrite" / "counters.json")));
    struct Failing {
        const char* command;
        std::string args;
        std::string error_start;
    };
    const Failing cases[] = {
        {"increment_main", R"({"projectId":"missing","delta":1})", "\"IO error: "},
        {"increment_main", R"({"projectId":"a\\b","delta":1})", "\"Not found: "},
        {"increment_main", R"({"projectId":"broken","delta":1})", "\"JSON error: "},
        {"increment_main", R"({"projectId":"nowrite","delta":1})", "\"IO error: No space left"},
        {"increment_main", R"({"projectId":"p1","delta":true})", "\"invalid args `delta`"},
        {"set_counter_row", R"({"projectId":"missing","counterId":"ctr-main","value":1})", "\"IO error: "},
        {"set_counter_row", R"({"projectId":"..","counterId":"ctr-main","value":1})", "\"Not found: .."},
        {"set_counter_row", R"({"projectId":"broken","counterId":"ctr-main","value":1})", "\"JSON error: "},
        {"set_counter_row", R"({"projectId":"p1","counterId":"nope","value":1})", "\"Not found: nope\""},
        {"set_counter_row", R"({"projectId":"nowrite","counterId":"ctr-main","value":1})", "\"IO error: No space left"},
    };
    for (const Failing& f : cases) {
        SCOPED_TRACE(std::string(f.command) + " " + f.args);
        Answer a = call(f.command, f.args);
        ASSERT_FALSE(a.ok) << a.json;
        EXPECT_TRUE(a.json.starts_with(f.error_start)) << a.json;
        ASSERT_TRUE(lock_is_free(state));
    }

    // Without a workspace.
    AppState empty;
    CommandContext bare{empty, dialogs, clock};
    for (const char* command : {"increment_main", "set_counter_row"}) {
        Args args(command, Payload(std::string(R"({"projectId":"p1","counterId":"ctr-main","delta":1,"value":1})")));
        EXPECT_EQ(find_command(command)->run(bare, args).wait()->json, "\"Workspace not configured\"");
        ASSERT_TRUE(lock_is_free(empty));
    }

    // And the next count goes through.
    Answer a = call("increment_main", R"({"projectId":"p1","delta":1})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(stored_main_row(), 1);
}

}  // namespace
}  // namespace tf::test
