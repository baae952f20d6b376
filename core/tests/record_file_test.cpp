// The record-file helper on real files: what a load gives for each state of
// the file under either missing-file choice, and what a modify writes.
#include "records/counters.hpp"
#include "records/record_file.hpp"
#include "records/timer.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

class RecordFile : public WorkspaceFixture {
protected:
    fs::path file() const { return root() / "projects" / "p1" / "counters.json"; }
    // Gives the place of a counters file from an id, without touching the disk, so a bad id such
    // as ".." shows up when the load runs.
    static auto where(std::string_view id) { return rec::at(paths::part_path, id, paths::kCountersPart); }
    // Folds value and error into one string, so a table row can state either outcome. The row
    // number tells a stored record (7) from the default one (0).
    std::string load(std::string_view id, rec::IfMissing missing) {
        auto r = rec::load<CounterFile>(ctx, where(id), missing);
        return r ? "main row " + std::to_string(r->main.current_row) : r.error().text();
    }
};

TEST_F(RecordFile, OnlyAMissingFileIsTheDefault) {
    using enum rec::IfMissing;
    struct Case {
        const char* state;
        // Runs after the loop has reset the folder, so each step has to make just its own
        // difference from an empty project folder.
        std::function<void()> make;
        std::string on_fail, on_default;
    };
    const std::string no_file = "IO error: No such file or directory (os error 2)";
    const Case cases[] = {
        {"missing", [] {}, no_file, "main row 0"},
        {"missing folder", [&] { fs::remove_all(file().parent_path()); }, no_file, "main row 0"},
        {"stored", [&] { spit(file(), R"({"version":1,"main":["ctr-main","M",7,null],"subcounters":[],"updated_at":"t"})"); },
         "main row 7", "main row 7"},
        {"empty", [&] { spit(file(), ""); },
         "JSON error: EOF while parsing a value at line 1 column 0", "JSON error: EOF while parsing a value at line 1 column 0"},
        {"not a record", [&] { spit(file(), "[]"); },
         "JSON error: invalid length 0, expected struct CounterFile with 4 elements at line 1 column 2",
         "JSON error: invalid length 0, expected struct CounterFile with 4 elements at line 1 column 2"},
        {"a folder", [&] { fs::create_directories(file()); },
         "IO error: Is a directory (os error 21)", "IO error: Is a directory (os error 21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Clears what the case before left. Without it the folder made under the name
        // counters.json, or an old file, would leak into the next state.
        fs::remove_all(root() / "projects");
        fs::create_directories(file().parent_path());
        c.make();
        // The Fail load comes first, so its answer cannot depend on anything the Default load
        // might do to the path.
        EXPECT_EQ(load("p1", Fail), c.on_fail);
        EXPECT_EQ(load("p1", Default), c.on_default);
    }
    // Default covers a missing file, not an id that is refused: ".." gives an error and no empty
    // record.
    EXPECT_EQ(load("..", Default), "Not found: ..");
}

TEST_F(RecordFile, ModifyStampsStoresAndAFailedChangeWritesNothing) {
    CounterFile start;
    // An old time, so that the stamp checked below can only have come from the clock.
    start.updated_at = "2000-01-01T00:00:00+00:00";
    spit(file(), rec::to_pretty(start));
    clock.set("2024-06-01T12:00:00+00:00");

    // The change returns nothing here and so cannot refuse. The refused change further down
    // returns a Status, which is how it calls the write off.
    auto changed = rec::modify_locked<CounterFile>(ctx, where("p1"), rec::IfMissing::Fail,
                                                   [](CounterFile& f) { f.main.current_row = 5; });
    ASSERT_TRUE(changed) << changed.error().text();
    EXPECT_EQ(changed->updated_at, "2024-06-01T12:00:00+00:00");
    // The returned record is the one stored, stamp included, and the file holds its pretty form.
    EXPECT_EQ(slurp(file()), rec::to_pretty(*changed));

    const std::string before = slurp(file());
    // The clock moves on so that a write of nothing but a new stamp would also show in the
    // comparison with before.
    clock.set("2024-06-02T12:00:00+00:00");
    auto refused = rec::modify<CounterFile>(ctx, where("p1"), rec::IfMissing::Fail, [](CounterFile& f) -> Status {
        // Changed before the refusal on purpose: the edit is made on the record in memory and must
        // not reach the file.
        f.main.current_row = 99;
        return fail(AppError::not_found("s1"));
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Not found: s1");
    EXPECT_EQ(slurp(file()), before);

    // A record without updated_at is written as changed, and a missing file
    // starts from the default only when the caller asked for that.
    const fs::path timer = root() / "projects" / "p1" / "timer.json";
    const auto timer_at = rec::at(paths::part_path, "p1", paths::kTimerPart);
    auto fresh = rec::modify<TimerFile>(ctx, timer_at, rec::IfMissing::Default,
                                        [](TimerFile& t) { t.total_seconds = 3; });
    ASSERT_TRUE(fresh);
    EXPECT_EQ(slurp(timer), rec::to_pretty(*fresh));
    // Puts the file back to missing, so that the same place can be tried with Fail. The last check
    // shows that the failed call did not create it.
    fs::remove(timer);
    EXPECT_FALSE(rec::modify<TimerFile>(ctx, timer_at, rec::IfMissing::Fail, [](TimerFile&) {}));
    EXPECT_FALSE(fs::exists(timer));
}

}  // namespace
}  // namespace tf::test
