// A knitter's count must survive the program dying at any point. The real
// command driver opens the workspace and counts a few rows, one at a time,
// waiting for each answer. A first run counts the changes this makes to the
// disk; round N then kills the driver with SIGKILL as its Nth change begins,
// for every N, each round going on from the count the one before left.
// After every kill counters.json must parse and hold at least the last count
// that was answered (and at most one more: the one in flight).
#include <signal.h>
#include <sys/wait.h>

#include <iostream>

#include "killable_driver.hpp"
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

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

TEST(CounterCrash, KilledAtEachChangeTheCountSurvives) {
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

    const std::string choose = R"({"id":0,"cmd":"choose_workspace"})";
    const std::string step = R"({"id":1,"cmd":"increment_main","args":{"projectId":"p1","delta":1}})";
    constexpr int kRows = 4;
    const std::vector<std::string> args = {"--pick", dir.path().string()};
    std::int32_t last_answered = 0;
    int answers = 0;

    // The workspace is opened and up to kRows rows counted, each answered
    // before the next is asked; false once the driver is gone.
    const auto count_rows = [&](KillableDriver& driver) {
        if (!driver.send(choose) || !driver.read_line()) return false;
        for (int k = 0; k < kRows; ++k) {
            if (!driver.send(step)) return false;
            auto line = driver.read_line();
            if (!line) return false;
            auto row = answered_row(*line);
            if (!row) return false;
            EXPECT_EQ(*row, last_answered + 1) << "a count answered twice or skipped";
            last_answered = *row;
            answers += driver.kill_at().has_value();  // told for the killed rounds
        }
        return true;
    };
    {
        // Opened once before counting, so that the count is what every
        // round after it finds.
        KillableDriver driver(args);
        ASSERT_TRUE(driver.send(choose) && driver.read_line());
        driver.close_input();
        const int status = driver.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the driver ended with " << status;
    }
    const std::uint64_t total = walk_kill_points(
        "opening the workspace and counting " + std::to_string(kRows) + " rows",
        {.start = [&] { return args; },
         .requests = count_rows,
         .check = [&] {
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
         }});
    std::cout << "[ counts ] " << answers << " answered over " << kill_points(total).size() << " kills\n";
}

}  // namespace
}  // namespace tf::test
