// A project list must never show a project with pieces missing, however the
// program dies. The real command driver creates projects one after another,
// deleting an older one now and then, and is killed with SIGKILL at a random
// moment, over and over. After every kill each listed project must be whole
// (its counters, notes and annotations there), every answered create listed,
// every answered delete gone; the one request in flight may have happened or
// not, and what it left behind half made must not be listed.
#include <signal.h>
#include <sys/wait.h>

#include <deque>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "killable_driver.hpp"
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

class ProjectCrash : public WorkspaceFixture {
protected:
    fs::path dir_of(const std::string& id) const { return root() / "projects" / id; }

    // The ids list_projects answers, each checked whole.
    std::set<std::string> listed_whole_projects() {
        Answer a = call("list_projects");
        EXPECT_TRUE(a.ok) << a.json;
        auto list = json::parse(a.json);
        std::set<std::string> ids;
        if (!list || !list->is_array()) {
            ADD_FAILURE() << "not a list: " << a.json;
            return ids;
        }
        for (const json::Value& summary : list->as_array()) {
            const std::string id = summary.find("id")->as_string();
            SCOPED_TRACE("listed with pieces missing: " + id);
            ids.insert(id);
            EXPECT_TRUE(fs::is_directory(dir_of(id) / "notes"));
            EXPECT_TRUE(fs::is_directory(dir_of(id) / "annotations"));
            auto counters = rec::from_text<CounterFile>(slurp(dir_of(id) / "counters.json"));
            EXPECT_TRUE(counters) << counters.error().text();
            EXPECT_TRUE(call("get_counters", R"({"projectId":")" + id + "\"}").ok);
        }
        return ids;
    }

    // Project folders without a project.json: what a cut-short request left.
    int remnants() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(root() / "projects"))
            n += !fs::exists(e.path() / "project.json");
        return n;
    }
};

std::optional<json::Value> answered_ok(const std::string& line) {
    auto parsed = json::parse(line);
    const json::Value* ok = parsed ? parsed->find("ok") : nullptr;
    if (!ok) {
        ADD_FAILURE() << "unexpected answer: " << line;
        return std::nullopt;
    }
    return *ok;
}

TEST_F(ProjectCrash, KilledAtRandomMomentsNoHalfProjectIsListed) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 40'000);
    // Every third request deletes the oldest project still there.
    constexpr int kDeleteEvery = 3;
    constexpr int kRounds = 60;

    std::deque<std::string> alive;  // answered creates not yet deleted, oldest first
    std::set<std::string> deleted;  // answered deletes
    int creates = 0, deletes = 0, requests = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        KillableDriver driver({"--pick", root().string()});
        std::optional<std::string> deleting;  // the delete in flight when killed
        std::jthread killer;
        if (driver.send(R"({"id":0,"cmd":"choose_workspace"})") && driver.read_line()) {
            killer = std::jthread([delay = std::chrono::microseconds(delay_us(rng)), pid = driver.pid()] {
                std::this_thread::sleep_for(delay);
                ::kill(pid, SIGKILL);
            });
            for (;;) {
                const bool del = ++requests % kDeleteEvery == 0 && !alive.empty();
                deleting = del ? std::optional(alive.front()) : std::nullopt;
                const std::string req =
                    del ? R"({"id":1,"cmd":"delete_project","args":{"projectId":")" + *deleting + "\"}}"
                        : R"({"id":1,"cmd":"create_project","args":{"title":"Socks )" + std::to_string(requests) + "\"}}";
                if (!driver.send(req)) break;
                auto line = driver.read_line();
                if (!line) break;
                auto ok = answered_ok(*line);
                ASSERT_TRUE(ok);
                if (del) {
                    deleted.insert(alive.front());
                    alive.pop_front();
                    ++deletes;
                } else {
                    alive.push_back(ok->find("id")->as_string());
                    ++creates;
                }
            }
        } else {
            ::kill(driver.pid(), SIGKILL);
        }
        if (killer.joinable()) killer.join();
        const int status = driver.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "driver ended otherwise: " << status;

        const std::set<std::string> listed = listed_whole_projects();
        for (const std::string& id : alive)
            if (!listed.contains(id)) {
                ASSERT_EQ(deleting, id) << "an answered create is not listed";
                deleted.insert(id);  // the delete in flight got as far as project.json
            }
        std::erase_if(alive, [&](const std::string& id) { return !listed.contains(id); });
        int unanswered = 0;
        for (const std::string& id : listed) {
            ASSERT_FALSE(deleted.contains(id)) << "an answered delete is listed again: " << id;
            if (std::ranges::find(alive, id) != alive.end()) continue;
            // Only the create in flight may have finished without its answer.
            ASSERT_FALSE(deleting) << "a project listed that no create made: " << id;
            ASSERT_EQ(++unanswered, 1) << "a project listed that no create made: " << id;
            alive.push_back(id);
        }
    }
    std::cout << "[ kills ] " << kRounds << " kills, " << creates << " creates and " << deletes
              << " deletes answered, " << remnants() << " unlisted folders left part-way\n";
    EXPECT_GT(creates, kRounds / 4) << "the kills came too early to test anything";
    EXPECT_GT(deletes, 0);
}

}  // namespace
}  // namespace tf::test
