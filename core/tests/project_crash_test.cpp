// A project list must never show a project with pieces missing, however the
// program dies. In a fresh workspace each round, the real command driver
// creates projects and deletes the oldest now and then, waiting for each
// answer. A first run counts the changes this makes to the disk; round N
// kills the driver with SIGKILL as its Nth change begins, for every N. After
// every kill each listed project must be whole (its counters, notes and
// annotations there), every answered create listed, every answered delete
// gone; the one request in flight may have happened or not, and what it left
// behind half made is a folder of the temporary form, never listed, which
// the first open once it is stale takes away: no project folder is ever left
// without its record. The workspace then goes on working: opened again, its
// projects can be deleted and a new one made.
#include <signal.h>
#include <sys/wait.h>

#include <deque>
#include <iostream>
#include <set>

#include "killable_driver.hpp"
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// The clock of the rounds' own commands: long before any folder a round
// makes, so that the first open after a kill finds nothing stale.
constexpr const char* kRoundTime = "2024-05-01T10:00:00+00:00";

class ProjectCrash : public WorkspaceFixture {
protected:
    fs::path dir_of(const std::string& id) const { return ws_ / "projects" / id; }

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

    // Folders of projects/ that are no project: without their record and
    // not of the temporary form, nothing would ever list or remove them.
    std::vector<std::string> orphans() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(ws_ / "projects")) {
            const std::string name = e.path().filename();
            if (!is_temporary_name(name) && !fs::exists(e.path() / "project.json")) found.push_back(name);
        }
        return found;
    }
    // Folders of projects/ of the temporary form: a project being built or
    // removed when the kill came.
    int temporaries() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(ws_ / "projects"))
            n += is_temporary_name(e.path().filename().native());
        return n;
    }

    fs::path ws_;  // the round's workspace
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

TEST_F(ProjectCrash, KilledAtEachChangeNoHalfProjectIsListed) {
    // The requests of a round, in order; a delete takes the oldest project.
    const std::vector<bool> deletes = {false, false, true, false, true, false};
    struct Round {
        std::deque<std::string> alive;  // answered creates not yet deleted, oldest first
        std::set<std::string> deleted;  // answered deletes
        std::optional<std::string> deleting;  // the delete in flight
        bool creating = false;  // a create in flight
    };
    // Every request answered before the next goes out; false once the
    // driver is gone.
    const auto run_requests = [&](KillableDriver& driver, Round& r) {
        if (!driver.send(R"({"id":0,"cmd":"choose_workspace"})") || !driver.read_line()) return false;
        for (std::size_t k = 0; k < deletes.size(); ++k) {
            const bool del = deletes[k] && !r.alive.empty();
            r.deleting = del ? std::optional(r.alive.front()) : std::nullopt;
            r.creating = !del;
            const std::string req =
                del ? R"({"id":1,"cmd":"delete_project","args":{"projectId":")" + *r.deleting + "\"}}"
                    : R"({"id":1,"cmd":"create_project","args":{"title":"Socks )" + std::to_string(k) + "\"}}";
            if (!driver.send(req)) return false;
            auto line = driver.read_line();
            if (!line) return false;
            auto ok = answered_ok(*line);
            if (!ok) return false;
            if (del) {
                r.deleted.insert(r.alive.front());
                r.alive.pop_front();
            } else {
                r.alive.push_back(ok->find("id")->as_string());
            }
        }
        r.deleting.reset();
        r.creating = false;
        return true;
    };

    std::optional<TempDir> ws;
    Round r;
    int creates_in_flight = 0, deletes_in_flight = 0, temporaries_left = 0;
    const KillRounds rounds{
        .start =
            [&] {
                ws.emplace();
                r = Round{};
                return std::vector<std::string>{"--pick", ws->path().string()};
            },
        .requests = [&](KillableDriver& driver) { return run_requests(driver, r); },
        .check =
            [&] {
                creates_in_flight += r.creating;
                deletes_in_flight += r.deleting.has_value();
                ws_ = ws->path();
                clock.set(kRoundTime);
                dialogs.pick(ws_);
                ASSERT_TRUE(call("choose_workspace").ok);
                const std::set<std::string> listed = listed_whole_projects();
                for (const std::string& id : r.alive)
                    if (!listed.contains(id)) EXPECT_EQ(r.deleting, id) << "an answered create is not listed";
                int unanswered = 0;
                for (const std::string& id : listed) {
                    EXPECT_FALSE(r.deleted.contains(id)) << "an answered delete is listed again: " << id;
                    if (std::ranges::find(r.alive, id) != r.alive.end()) continue;
                    // Only the create in flight may have finished without its answer.
                    EXPECT_TRUE(r.creating) << "a project listed that no create made: " << id;
                    EXPECT_EQ(++unanswered, 1) << "a project listed that no create made: " << id;
                }
                // A request cut short leaves a whole project or a folder of
                // the temporary form, never a project folder without its
                // record; the open after the temporary is stale takes it.
                EXPECT_THAT(orphans(), testing::IsEmpty());
                temporaries_left += temporaries();
                clock.set(format_rfc3339(std::chrono::system_clock::now() + std::chrono::hours(2)));
                dialogs.pick(ws_);
                ASSERT_TRUE(call("choose_workspace").ok);
                EXPECT_EQ(temporaries(), 0);
                EXPECT_EQ(listed_whole_projects(), listed);

                // What the kill left does not stand in the way of the next requests.
                for (const std::string& id : listed)
                    EXPECT_TRUE(call("delete_project", R"({"projectId":")" + id + "\"}").ok) << id;
                const Answer made = call("create_project", R"({"title":"Mittens"})");
                ASSERT_TRUE(made.ok) << made.json;
                EXPECT_EQ(listed_whole_projects().size(), 1u);
            },
    };
    const std::uint64_t total = walk_kill_points(
        "opening the workspace and " + std::to_string(deletes.size()) + " creates and deletes", rounds);
    std::cout << "[ kills ] " << kill_points(total).size() << " kills, " << creates_in_flight
              << " with a create in flight and " << deletes_in_flight << " with a delete, " << temporaries_left
              << " left a temporary folder for the next open, none a project folder without its record\n";
}

}  // namespace
}  // namespace tf::test
