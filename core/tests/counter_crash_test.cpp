// A knitter's count must survive the program dying at any moment. The real
// command driver counts one row at a time, waiting for each answer, and is
// killed with SIGKILL at a random moment, over and over; after every kill
// counters.json must parse and hold at least the last count that was
// answered (and at most one more: the one in flight).
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <random>
#include <thread>

#include "killable_driver.hpp"
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;

// The main counter's row in an answer line, or a test failure.
std::optional<std::int32_t> answered_row(const std::string& line) {
    auto parsed = json::parse(line);
    auto* v = parsed ? &*parsed : nullptr;
    const json::Value* ok = v ? v->find("ok") : nullptr;
    if (!ok) {
        ADD_FAILURE() << "unexpected answer: " << line;
        return std::nullopt;
    }
    auto file = rec::from_value<CounterFile>(*ok);
    if (!file) {
        ADD_FAILURE() << file.error().text() << ": " << line;
        return std::nullopt;
    }
    return file->main.current_row;
}

TEST(CounterCrash, KilledAtRandomMomentsTheCountSurvives) {
    TempDir dir;
    const auto file = dir.path() / "projects" / "p1" / "counters.json";
    CounterFile start;
    start.updated_at = "2024-05-01T10:00:00+00:00";
    Subcounter repeat;  // linked, so every write changes two places that must agree
    repeat.id = "r";
    repeat.label = "Pattern repeat";
    repeat.is_linked = true;
    repeat.repeat_start = 1;
    repeat.repeat_end = 4;
    start.subcounters = {repeat};
    spit(file, rec::to_pretty(start));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Most kills land while the driver counts; one round in eight kills it at
    // any point from its start on, workspace set-up included.
    std::bernoulli_distribution kill_from_start(1.0 / 8);
    std::uniform_int_distribution<int> after_start_us(0, 150'000);
    std::uniform_int_distribution<int> while_counting_us(0, 50'000);

    const std::string choose = R"({"id":0,"cmd":"choose_workspace"})";
    const std::string step = R"({"id":1,"cmd":"increment_main","args":{"projectId":"p1","delta":1}})";
    constexpr int kRounds = 100;
    std::int32_t last_answered = 0;
    int answers = 0, rounds_with_answers = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        KillableDriver driver({"--pick", dir.path().string()});
        const bool from_start = kill_from_start(rng);
        const std::chrono::microseconds delay(from_start ? after_start_us(rng) : while_counting_us(rng));
        std::jthread killer;
        const auto arm_killer = [&] {
            killer = std::jthread([delay, pid = driver.pid()] {
                std::this_thread::sleep_for(delay);
                ::kill(pid, SIGKILL);
            });
        };
        if (from_start) arm_killer();

        bool answered_this_round = false;
        if (driver.send(choose) && driver.read_line()) {
            if (!killer.joinable()) arm_killer();
            while (driver.send(step)) {
                auto line = driver.read_line();
                if (!line) break;
                auto row = answered_row(*line);
                ASSERT_TRUE(row);
                ASSERT_EQ(*row, last_answered + 1) << "a count answered twice or skipped";
                last_answered = *row;
                ++answers;
                answered_this_round = true;
            }
        }
        if (!killer.joinable()) arm_killer();  // the driver failed to start: still reap it
        killer.join();
        const int status = driver.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "driver ended otherwise: " << status;
        rounds_with_answers += answered_this_round;

        auto stored = rec::from_text<CounterFile>(slurp(file));
        ASSERT_TRUE(stored) << stored.error().text() << "\n" << slurp(file);
        const std::int32_t row = stored->main.current_row;
        ASSERT_GE(row, last_answered) << "an answered count was lost";
        ASSERT_LE(row, last_answered + 1) << "more than the one count in flight was written";
        // The linked repeat moved in the same write as the main counter.
        ASSERT_EQ(stored->subcounters.at(0).current_row, 1 + row % 4);
        ASSERT_EQ(stored->subcounters.at(0).repeat_count, row / 4);
        // A count written but not answered is the driver's next starting point.
        last_answered = row;
    }
    std::cout << "[ counts ] " << answers << " answered over " << kRounds << " kills, " << rounds_with_answers
              << " rounds counted before the kill\n";
    EXPECT_GT(rounds_with_answers, kRounds / 4) << "the kills came too early to test anything";
}

}  // namespace
}  // namespace tf::test
