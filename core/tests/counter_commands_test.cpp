// The counter commands through the command table, on real files: the repeat
// rule, then each command's stored file before and after, then the failures
// every command shares.
#include <climits>
#include <functional>
#include <regex>

#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

// The time stored by sample(). It differs from kNow, so a command that does not stamp the file is
// noticed.
constexpr const char* kBefore = "2000-01-01T00:00:00+00:00";
constexpr const char* kNow = "2024-05-02T08:30:00.250+00:00";

// Decodes the JSON string of a failed answer, so that expected errors can be written without
// escaped quotes. Any other answer, even one that does not parse, gives a marked text that matches
// no expected error and shows what came back.
std::string error_text(const Answer& a) {
    auto v = json::parse(a.json);
    auto* value = v ? &*v : nullptr;
    return value && value->is_string() ? value->as_string() : "<not an error string: " + a.json + ">";
}

// Sets only what the arguments name; the other fields keep their defaults until a test changes
// them.
Subcounter sub(std::string id, std::int32_t row, std::int32_t sort_order) {
    Subcounter s;
    s.id = std::move(id);
    s.label = "Sub " + s.id;
    s.current_row = row;
    s.sort_order = sort_order;
    return s;
}

// A file with something in every field: a linked sub-counter with a range, an
// unlinked one, and an archived linked one; the list order differs from the
// shown order.
CounterFile sample() {
    CounterFile f;
    f.version = 3;
    f.main.label = "Body";
    f.main.current_row = 10;
    f.main.target_rows = 20;
    // The sort orders 2, 0 and 1 make the shown order b, c, a, while the list holds a, b, c. Row 6
    // stands on the end of the range, so a step of +1 wraps at once.
    Subcounter a = sub("a", 6, 2);
    a.color = "#ef4444";
    a.is_linked = true;
    a.repeat_start = 1;
    a.repeat_end = 6;
    a.show_repeat_info = true;
    a.repeat_count = 2;
    Subcounter b = sub("b", 3, 0);
    b.repeat_start = 4;
    // This one has no range, so its row takes each step as plain arithmetic.
    Subcounter c = sub("c", 2, 1);
    c.is_linked = true;
    c.is_archived = true;
    f.subcounters = {a, b, c};
    f.updated_at = kBefore;
    return f;
}

// Writes and reads the counters.json of project p1 directly, not through the commands, so a test
// controls the file before a call and sees just what the call left.
class Counters : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        clock.set(kNow);
    }
    std::filesystem::path file() const { return root() / "projects" / "p1" / "counters.json"; }
    void store(const CounterFile& f) { spit(file(), rec::to_pretty(f)); }
    // EXPECT is used since ASSERT cannot stand in a function that returns a value. A file that
    // does not parse is recorded as a failure, and a default record is returned.
    CounterFile stored() {
        auto r = rec::from_text<CounterFile>(slurp(file()));
        EXPECT_TRUE(r) << r.error().text();
        return r ? *r : CounterFile{};
    }
};

// ---------------------------------------------------------------- repeat rule

struct StepCase {
    // Row, range and count are the state before the step, delta is the step, and the two want
    // fields are the state after it.
    std::int32_t row;
    // nullopt leaves that side of the range open.
    std::optional<std::int32_t> start, end;
    std::int32_t count;
    std::int32_t delta;
    std::int32_t want_row, want_count;
};

constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kMin = INT32_MIN;
constexpr std::nullopt_t none = std::nullopt;

// The 32-bit sum with wrap-around, worked out in 64 bits.
std::int32_t wrapped_sum(std::int32_t a, std::int32_t b) {
    std::int64_t s = std::int64_t{a} + b;
    // One correction is enough, since two 32-bit values cannot overshoot by more than that. kMax +
    // 1 is 2147483648, and less 4294967296 that gives kMin.
    if (s > kMax) s -= std::int64_t{1} << 32;
    if (s < kMin) s += std::int64_t{1} << 32;
    return static_cast<std::int32_t>(s);
}

// Each row follows one rule. The delta is added with 32-bit wrap-around. A sum above the end goes
// to the start, or to 1 without a start, and adds a repeat. Otherwise a sum below the start goes
// to the end, or to the start itself without an end, and takes a repeat off. Row 6 in 1 to 6 with
// +10 makes 16, so it ends on row 1 with count 1.
const StepCase kSteps[] = {
    // The worked examples with the range 1 to 6.
    {6, 1, 6, 0, +1, 1, 1},
    {1, 1, 6, 0, -1, 6, -1},
    {3, 1, 6, 0, +1, 4, 0},
    {4, none, 4, 0, +1, 1, 1},   // only an end: wraps to 1
    {3, 3, none, 0, -1, 3, -1},  // only a start: wraps to the start
    {9, 1, 6, 0, -1, 1, 1},      // above the range before the step
    // One wrap per step, whatever the size of the step.
    {6, 1, 6, 0, +10, 1, 1},
    {1, 1, 6, 0, -10, 6, -1},
    {0, 1, 6, 0, kMax, 1, 1},
    // A step of 0 still applies the range tests.
    {8, 1, 6, 2, 0, 1, 3},
    {4, 1, 6, 2, 0, 4, 2},
    // The end test first: a start above its end sends every row above the end
    // to the start, upwards and downwards; below both, down to the end.
    {4, 5, 3, 0, +1, 5, 1},
    {5, 5, 3, 0, -1, 5, 1},
    {3, 5, 3, 0, -1, 3, -1},
    // No range: plain arithmetic, below zero too.
    {0, none, none, 7, -5, -5, 7},
    // 32-bit edges: rows and repeat counts wrap around.
    {kMax, none, none, 0, +1, kMin, 0},
    {kMin, none, none, 0, -1, kMax, 0},
    {-1, none, none, 0, kMin, kMax, 0},
    {kMax, 1, 6, 0, +1, 6, -1},            // wraps to kMin, which is below the start
    {kMin, none, 6, 0, -1, 1, 1},          // wraps to kMax, which is above the end
    {6, 1, 6, kMax, +1, 1, kMin},          // repeat count wraps upwards
    {1, 1, 6, kMin, -1, 6, kMax},          // and downwards
    {kMax, kMin, kMax, 0, kMax, -2, 0},    // the whole range: never wraps
};

// Puts each step through the real file: one sub-counter is stored with the state before, the
// command is called, and the file is read again. The answer must be the compact form of what was
// stored.
TEST_F(Counters, RepeatRuleThroughIncrementSubcounter) {
    for (const StepCase& c : kSteps) {
        // -999 only marks an open side in the failure message; the stored record keeps the side
        // absent.
        SCOPED_TRACE(testing::Message() << "row " << c.row << " range " << c.start.value_or(-999) << ".."
                                        << c.end.value_or(-999) << " count " << c.count << " delta " << c.delta);
        CounterFile f;
        Subcounter s = sub("s", c.row, 0);
        s.repeat_start = c.start;
        s.repeat_end = c.end;
        s.repeat_count = c.count;
        f.subcounters = {s};
        store(f);
        Answer a = call("increment_subcounter", R"({"projectId":"p1","subcounterId":"s","delta":)" +
                                                    std::to_string(c.delta) + "}");
        ASSERT_TRUE(a.ok) << a.json;
        CounterFile got = stored();
        EXPECT_EQ(got.subcounters[0].current_row, c.want_row);
        EXPECT_EQ(got.subcounters[0].repeat_count, c.want_count);
        // The main counter was stored at its default row and must not move with a sub-counter.
        EXPECT_EQ(got.main.current_row, 0);
        EXPECT_EQ(a.json, rec::to_compact(got));
    }
}

// The same table again through the main counter: a linked sub-counter takes
// the same step, and the main counter has no range.
TEST_F(Counters, RepeatRuleThroughIncrementMain) {
    // Both counters begin on the same row, and only the sub-counter obeys the range. With row 6,
    // range 1 to 6 and delta +1, the main counter ends on 7 and the sub-counter on 1.
    for (const StepCase& c : kSteps) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " delta " << c.delta);
        CounterFile f;
        f.main.current_row = c.row;
        Subcounter s = sub("s", c.row, 0);
        // Without the link the sub-counter would stay where it is, and the table could not be
        // checked this way.
        s.is_linked = true;
        s.repeat_start = c.start;
        s.repeat_end = c.end;
        s.repeat_count = c.count;
        f.subcounters = {s};
        store(f);
        Answer a = call("increment_main", R"({"projectId":"p1","delta":)" + std::to_string(c.delta) + "}");
        ASSERT_TRUE(a.ok) << a.json;
        CounterFile got = stored();
        EXPECT_EQ(got.main.current_row, wrapped_sum(c.row, c.delta));
        EXPECT_EQ(got.subcounters[0].current_row, c.want_row);
        EXPECT_EQ(got.subcounters[0].repeat_count, c.want_count);
    }
}

// ------------------------------------------------------ each command's changes

struct Case {
    std::string name;
    // Written without outer braces or a leading comma, which run() adds.
    std::string args;  // the argument object, "projectId" aside
    // Turns the file before into the file expected after (given the file that
    // was stored, for values the test cannot know, such as a new id). Empty
    // when the call must fail and leave the file as it was.
    std::function<void(CounterFile& want, const CounterFile& got)> change;
    std::string error = {};     // the failure text when change is empty
    // When set, error needs to match only the beginning of the text.
    bool error_is_prefix = false;  // argument refusals: the reason is the JSON reader's
    std::function<void(CounterFile&)> before = {};  // adjusts sample() first
};

class CounterCommands : public Counters {
protected:
    // Each case starts from a newly stored sample(), so cases do not build on one another. A
    // success is judged by the whole file and the whole answer, so a field that changes without
    // being listed in the case fails it.
    void run(std::string_view command, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.name);
            CounterFile before = sample();
            if (c.before) c.before(before);
            store(before);
            const std::string bytes_before = slurp(file());
            // Without further arguments the comma must go too, since a trailing comma is not valid
            // JSON.
            const std::string args = c.args.empty() ? R"({"projectId":"p1"})" : R"({"projectId":"p1",)" + c.args + "}";
            Answer a = call(command, args);
            // A {} in the table makes an empty std::function, which tests false and marks a case
            // that must fail.
            if (!c.change) {
                ASSERT_FALSE(a.ok) << a.json;
                if (c.error_is_prefix) EXPECT_TRUE(error_text(a).starts_with(c.error)) << error_text(a);
                else EXPECT_EQ(error_text(a), c.error);
                // Compares the raw bytes, so even a rewrite with the same values in another layout
                // would count as touching the file.
                EXPECT_EQ(slurp(file()), bytes_before);
                continue;
            }
            // A failed ASSERT returns from run(), so the cases after this one in the list are not
            // run.
            ASSERT_TRUE(a.ok) << a.json;
            CounterFile got = stored();
            // The expected record starts as a copy of the stored one, so change names only the
            // differences.
            CounterFile want = before;
            c.change(want, got);
            // Stamped here for each success, so the cases leave updated_at out. A delta of 0 must
            // set the time as well. Since get_counters sets no time, it cannot go through run()
            // and has its own test.
            want.updated_at = kNow;
            EXPECT_EQ(slurp(file()), rec::to_pretty(want));
            EXPECT_EQ(a.json, rec::to_compact(want));
        }
    }
};

using Sub = Subcounter;
// Goes by place in the list, not by id or sort_order: in sample(), 0 is a, 1 is b and 2 is c.
auto at(CounterFile& f, std::size_t i) -> Sub& { return f.subcounters[i]; }

TEST_F(CounterCommands, GetCountersChangesNothing) {
    CounterFile f = sample();
    store(f);
    const std::string bytes = slurp(file());
    Answer a = call("get_counters", R"({"projectId":"p1"})");
    ASSERT_TRUE(a.ok) << a.json;
    // The answer still carries kBefore, since a read does not stamp the time.
    EXPECT_EQ(a.json, rec::to_compact(f));
    EXPECT_EQ(slurp(file()), bytes);
}

TEST_F(CounterCommands, IncrementMain) {
    run("increment_main",
        {
            {"linked ones move, archived too, unlinked stays", R"("delta":1)",
             [](CounterFile& w, auto&) {
                 w.main.current_row = 11;
                 at(w, 0).current_row = 1;  // 6 + 1 wraps in 1..6
                 at(w, 0).repeat_count = 3;
                 // Being archived does not stop c from following the main counter: 2 + 1 is 3,
                 // with no range to wrap it.
                 at(w, 2).current_row = 3;
             }},
            {"a step back counts a repeat down", R"("delta":-1)",
             [](CounterFile& w, auto&) {
                 w.main.current_row = 9;
                 at(w, 0).current_row = 6;  // 1 - 1 wraps in 1..6
                 at(w, 0).repeat_count = 1;
                 at(w, 2).current_row = 1;
             },
             {}, false, [](CounterFile& f) { at(f, 0).current_row = 1; }},
            {"past the target and below zero without a check", R"("delta":-30)",
             [](CounterFile& w, auto&) {
                 // 10 - 30 is -20. Neither zero nor the target of 20 limits the main row.
                 w.main.current_row = -20;
                 at(w, 0).current_row = 6;  // 6 - 30 is below the start
                 at(w, 0).repeat_count = 1;
                 at(w, 2).current_row = -28;
             }},
            {"delta 0 still wraps a linked row above its end", R"("delta":0)",
             [](CounterFile& w, auto&) {
                 // 9 + 0 is still above the end of 6, so the row goes to 1 and the count from 2 to
                 // 3. The main counter and c do not move.
                 at(w, 0).current_row = 1;
                 at(w, 0).repeat_count = 3;
             },
             {}, false, [](CounterFile& f) { at(f, 0).current_row = 9; }},
            {"largest delta accepted", R"("delta":2147483647)",
             [](CounterFile& w, auto&) {
                 // kMax + 1 wraps to kMin, so 10 + kMax lands nine further on. In the same way a
                 // reaches kMin + 5, which is below its start and sends it to the end.
                 w.main.current_row = kMin + 9;
                 at(w, 0).current_row = 6;  // wrapped negative: below the start
                 at(w, 0).repeat_count = 1;
                 at(w, 2).current_row = kMin + 1;
             }},
            {"delta out of range refused", R"("delta":2147483648)", {},
             "invalid args `delta` for command `increment_main`: invalid value: ", true},
            {"delta written with a fraction refused", R"("delta":1.0)", {},
             "invalid args `delta` for command `increment_main`: invalid type: ", true},
            {"delta missing refused", "", {},
             "invalid args `delta` for command `increment_main`: command increment_main missing required key delta"},
        });
}

TEST_F(CounterCommands, IncrementSubcounter) {
    run("increment_subcounter",
        {
            {"a linked one moves alone", R"("subcounterId":"a","delta":1)",
             [](CounterFile& w, auto&) {
                 // The step wraps a from 6 to 1. The main counter and c stay, since the link works
                 // only from the main counter to the sub-counters.
                 at(w, 0).current_row = 1;
                 at(w, 0).repeat_count = 3;
             }},
            {"an unlinked one with only a start", R"("subcounterId":"b","delta":-5)",
             [](CounterFile& w, auto&) {
                 // 3 - 5 is -2, below the start of 4. There is no end to go to, so the row takes
                 // the start, and the count drops from 0 to -1.
                 at(w, 1).current_row = 4;
                 at(w, 1).repeat_count = -1;
             }},
            {"an archived one still moves", R"("subcounterId":"c","delta":5)",
             [](CounterFile& w, auto&) { at(w, 2).current_row = 7; }},
            {"the first of two with one id", R"("subcounterId":"a","delta":-1)",
             [](CounterFile& w, auto&) { at(w, 0).current_row = 5; },
             {}, false, [](CounterFile& f) { at(f, 1).id = "a"; }},
            {"ctr-main names a sub-counter here", R"("subcounterId":"ctr-main","delta":1)",
             [](CounterFile& w, auto&) { at(w, 1).current_row = 4; },
             {}, false, [](CounterFile& f) { at(f, 1).id = "ctr-main"; }},
            {"unknown id", R"("subcounterId":"zz","delta":1)", {}, "Not found: zz"},
            {"the main counter is no sub-counter", R"("subcounterId":"ctr-main","delta":1)", {},
             "Not found: ctr-main"},
            {"a text delta is refused", R"("subcounterId":"a","delta":"x")", {},
             "invalid args `delta` for command `increment_subcounter`: invalid type: string \"x\", expected i32"},
        });
}

TEST_F(CounterCommands, SetCounterRow) {
    // The row is stored as given: a goes to 40 although its range ends at 6, and its repeat count
    // stays 2. Here ctr-main is matched ahead of the sub-counters, unlike in increment_subcounter,
    // and ids are compared with their case, so Ctr-main is unknown.
    run("set_counter_row",
        {
            {"ctr-main moves only the main counter", R"("counterId":"ctr-main","value":-4)",
             [](CounterFile& w, auto&) { w.main.current_row = -4; }},
            {"a sub-counter, no repeat rule", R"("counterId":"a","value":40)",
             [](CounterFile& w, auto&) { at(w, 0).current_row = 40; }},
            {"the 32-bit edge", R"("counterId":"c","value":-2147483648)",
             [](CounterFile& w, auto&) { at(w, 2).current_row = kMin; }},
            {"ctr-main always means the main counter", R"("counterId":"ctr-main","value":7)",
             [](CounterFile& w, auto&) { w.main.current_row = 7; },
             {}, false, [](CounterFile& f) { at(f, 0).id = "ctr-main"; }},
            {"the first of two with one id", R"("counterId":"b","value":9)",
             [](CounterFile& w, auto&) { at(w, 1).current_row = 9; },
             {}, false, [](CounterFile& f) { at(f, 2).id = "b"; }},
            {"unknown id", R"("counterId":"Ctr-main","value":1)", {}, "Not found: Ctr-main"},
            {"value missing refused", R"("counterId":"a")", {},
             "invalid args `value` for command `set_counter_row`: command set_counter_row missing required key value"},
        });
}

TEST_F(CounterCommands, ResetCounter) {
    // Some cases first give a sub-counter a repeat count other than 0, since sample() leaves it at
    // the default for b and c and a reset would not show.
    run("reset_counter",
        {
            {"ctr-main goes to row 1, target and sub-counters stay", R"("counterId":"ctr-main")",
             [](CounterFile& w, auto&) { w.main.current_row = 1; }},
            {"a sub-counter goes to its start and loses its repeats", R"("counterId":"b")",
             [](CounterFile& w, auto&) {
                 // The start of b is 4, so the reset moves the row up from 3.
                 at(w, 1).current_row = 4;
                 at(w, 1).repeat_count = 0;
             },
             {}, false, [](CounterFile& f) { at(f, 1).repeat_count = -3; }},
            {"without a start to row 1", R"("counterId":"c")",
             [](CounterFile& w, auto&) {
                 // c has no start, so row 1 is used, as for the main counter.
                 at(w, 2).current_row = 1;
                 at(w, 2).repeat_count = 0;
             },
             {}, false, [](CounterFile& f) { at(f, 2).repeat_count = 5; }},
            {"range 1..6 with repeats", R"("counterId":"a")",
             [](CounterFile& w, auto&) {
                 at(w, 0).current_row = 1;
                 at(w, 0).repeat_count = 0;
             }},
            {"a sub-counter named ctr-main is never reset", R"("counterId":"ctr-main")",
             [](CounterFile& w, auto&) { w.main.current_row = 1; },
             {}, false, [](CounterFile& f) { at(f, 1).id = "ctr-main"; }},
            {"unknown id", R"("counterId":"")", {}, "Not found: "},
        });
}

TEST_F(CounterCommands, AddSubcounter) {
    // Builds the change function for one added sub-counter, whose fields other than id, label and
    // sort_order must be the defaults. The lambda captures by value because it is called after
    // this function has returned.
    const auto appended = [](std::string label, std::int32_t sort_order) {
        return [=](CounterFile& w, const CounterFile& got) {
            Subcounter s;
            // The id is new on each run, so it is taken from the stored file, where the new entry
            // stands last, and only its form is checked.
            s.id = got.subcounters.back().id;
            EXPECT_TRUE(std::regex_match(s.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
                << s.id;
            s.label = label;
            s.sort_order = sort_order;
            w.subcounters.push_back(s);
        };
    };
    run("add_subcounter",
        {
            {"appended with the count before it, archived included", R"("label":"Cable")", appended("Cable", 3)},
            {"blanks are kept", R"("label":"   ")", appended("   ", 3)},
            {"to an empty list", R"("label":"First")", appended("First", 0),
             {}, false, [](CounterFile& f) { f.subcounters.clear(); }},
            {"label missing refused", R"("title":"x")", {},
             "invalid args `label` for command `add_subcounter`: command add_subcounter missing required key label"},
        });
}

TEST_F(CounterCommands, UpdateSubcounter) {
    // Every field changed; current_row 99 must not be taken.
    const std::string full =
        R"("subcounter":{"id":"b","label":"Lace","color":"#3b82f6","current_row":99,"is_linked":true,)"
        R"("repeat_start":2,"repeat_end":8,"is_archived":true,"sort_order":-5,"show_repeat_info":true,"repeat_count":4})";
    run("update_subcounter",
        {
            {"every field but current_row", full,
             [](CounterFile& w, auto&) {
                 // current_row is not set here: b must stay on row 3 although the argument says
                 // 99.
                 Sub& s = at(w, 1);
                 s.label = "Lace";
                 s.color = "#3b82f6";
                 s.is_linked = true;
                 s.repeat_start = 2;
                 s.repeat_end = 8;
                 s.is_archived = true;
                 s.sort_order = -5;
                 s.show_repeat_info = true;
                 s.repeat_count = 4;
             }},
            {"missing optional fields clear them, unknown keys skipped",
             R"("subcounter":{"note":{"x":[1]},"id":"a","label":"A","current_row":0,"is_linked":false,)"
             R"("is_archived":false,"sort_order":2})",
             [](CounterFile& w, auto&) {
                 // An optional field left out is reset, not kept: the color and the range go, and
                 // the count falls from 2 to 0. A caller that wants to keep them has to send them.
                 Sub& s = at(w, 0);
                 s.label = "A";
                 s.color.reset();
                 s.is_linked = false;
                 s.repeat_start.reset();
                 s.repeat_end.reset();
                 s.show_repeat_info = false;
                 s.repeat_count = 0;
             }},
            {"the array form of nine", R"("subcounter":["c","C",null,0,true,1,3,false,7])",
             [](CounterFile& w, auto&) {
                 // The entries go by position: id, label, color, current_row, is_linked,
                 // repeat_start, repeat_end, is_archived, sort_order. show_repeat_info and
                 // repeat_count are not among them, and c already holds their defaults, so neither
                 // is listed. The row sent as 0 is not taken, so c stays on 2.
                 Sub& s = at(w, 2);
                 s.label = "C";
                 s.repeat_start = 1;
                 s.repeat_end = 3;
                 s.is_archived = false;
                 s.sort_order = 7;
             }},
            {"the first of two with one id keeps its place", R"("subcounter":["b","B2",null,0,false,null,null,false,0])",
             [](CounterFile& w, auto&) {
                 // Only the first b changes. The null in place of its start clears the stored 4,
                 // and the second b, in place 2, stays as it was.
                 at(w, 1).label = "B2";
                 at(w, 1).repeat_start.reset();
             },
             {}, false, [](CounterFile& f) { at(f, 2).id = "b"; }},
            {"unknown id", R"("subcounter":["zz","Z",null,0,false,null,null,false,0])", {}, "Not found: zz"},
            {"a missing required field is refused by name",
             R"("subcounter":{"id":"a","label":"A","current_row":0,"is_linked":false,"is_archived":false})", {},
             "invalid args `subcounter` for command `update_subcounter`: missing field `sort_order`"},
            {"an array of eight is refused", R"("subcounter":["a","A",null,0,false,null,null,false])", {},
             "invalid args `subcounter` for command `update_subcounter`: invalid length 8", true},
            {"a null show_repeat_info is refused",
             R"("subcounter":{"id":"a","label":"A","current_row":0,"is_linked":false,"is_archived":false,)"
             R"("sort_order":0,"show_repeat_info":null})",
             {}, "invalid args `subcounter` for command `update_subcounter`: invalid type: null", true},
        });
}

TEST_F(CounterCommands, UpdateMainCounter) {
    // Label and target are replaced together, so a caller changing only the label must send the
    // target again or lose the stored 20. A negative target is accepted, and blanks around the
    // label stay.
    run("update_main_counter",
        {
            {"label and target", R"("label":" Sleeve ","targetRows":-3)",
             [](CounterFile& w, auto&) {
                 w.main.label = " Sleeve ";
                 w.main.target_rows = -3;
             }},
            {"null clears the target", R"("label":"Body","targetRows":null)",
             [](CounterFile& w, auto&) { w.main.target_rows.reset(); }},
            {"an absent key clears the target", R"("label":"Body")",
             [](CounterFile& w, auto&) { w.main.target_rows.reset(); }},
            {"a text target is refused", R"("label":"Body","targetRows":"5")", {},
             "invalid args `targetRows` for command `update_main_counter`: invalid type: ", true},
        });
}

TEST_F(CounterCommands, DeleteSubcounter) {
    run("delete_subcounter",
        {
            // First, second, third stand with sort_order 2, 0, 1: deleting the
            // second keeps the third above the first.
            {"the shown order is kept and renumbered", R"("subcounterId":"b")",
             [](CounterFile& w, auto&) {
                 // After the erase, place 1 holds c. The remaining sort orders are 2 for a and 1
                 // for c, so c is renumbered to 0 and a to 1.
                 w.subcounters.erase(w.subcounters.begin() + 1);
                 at(w, 0).sort_order = 1;
                 at(w, 1).sort_order = 0;
             }},
            {"every one with the id goes; ties keep list order", R"("subcounterId":"a")",
             [](CounterFile& w, auto&) {
                 // The list before is a, b, c, a, d, and both entries named a go. The braces copy
                 // the three that remain before the list is replaced, so reading from the same
                 // list is fine. Their sort orders 5, 1 and 5 put c first, then b, then d.
                 w.subcounters = {at(w, 1), at(w, 2), at(w, 4)};
                 at(w, 0).sort_order = 1;
                 at(w, 1).sort_order = 0;
                 at(w, 2).sort_order = 2;
             },
             {}, false,
             [](CounterFile& f) {
                 // The second a stands last but one in the list and first in the shown order, so
                 // its removal tests both orders.
                 f.subcounters.push_back(sub("a", 1, -9));
                 f.subcounters.push_back(sub("d", 1, 5));
                 at(f, 1).sort_order = 5;  // b and d tie: b stands first in the list
             }},
            {"the last one leaves an empty list", R"("subcounterId":"b")",
             [](CounterFile& w, auto&) { w.subcounters.clear(); },
             {}, false, [](CounterFile& f) { f.subcounters = {at(f, 1)}; }},
            {"unknown id", R"("subcounterId":"ctr-main")", {}, "Not found: ctr-main"},
        });
}

// ---------------------------------------------------- failures of every command

const std::pair<const char*, const char*> kEveryCommand[] = {
    {"get_counters", ""},
    {"increment_main", R"(,"delta":1)"},
    {"increment_subcounter", R"(,"subcounterId":"a","delta":1)"},
    {"reset_counter", R"(,"counterId":"a")"},
    {"add_subcounter", R"(,"label":"x")"},
    {"update_subcounter", R"(,"subcounter":["a","A",null,0,false,null,null,false,0])"},
    {"update_main_counter", R"(,"label":"x","targetRows":3)"},
    {"delete_subcounter", R"(,"subcounterId":"a")"},
    {"set_counter_row", R"(,"counterId":"a","value":1)"},
};

// Runs each command against each bad project, then checks that the good file and the broken one
// still hold the same bytes.
TEST_F(Counters, EveryCommandFailsWithTheFileUntouched) {
    store(sample());
    // The expected error names column 22, which is the closing brace of the empty main object, so
    // a change to this text moves the number.
    spit(root() / "projects" / "broken" / "counters.json", R"({"version":1,"main":{}})");
    const std::string broken_bytes = slurp(root() / "projects" / "broken" / "counters.json");
    const std::string good_bytes = slurp(file());
    struct Failure {
        const char* project;
        std::string error;
    };
    // "nope" is acceptable as a name and fails only when its file is opened, hence the IO error.
    // "..", "a/b" and the empty name are refused as names and repeated in the error.
    const Failure failures[] = {
        {"nope", "IO error: No such file or directory (os error 2)"},  // no project folder: nothing is created
        {"..", "Not found: .."},
        {"a/b", "Not found: a/b"},
        {"", "Not found: "},
        {"broken", "JSON error: missing field `id` at line 1 column 22"},
    };
    for (const auto& [command, rest] : kEveryCommand) {
        for (const Failure& f : failures) {
            SCOPED_TRACE(std::string(command) + " with project '" + f.project + "'");
            // rest brings its own leading comma, and is empty for get_counters, so it can follow
            // the projectId directly.
            Answer a = call(command, std::string(R"({"projectId":")") + f.project + "\"" + rest + "}");
            ASSERT_FALSE(a.ok) << a.json;
            EXPECT_EQ(error_text(a), f.error);
        }
        EXPECT_FALSE(std::filesystem::exists(root() / "projects" / "nope"));
        EXPECT_EQ(slurp(root() / "projects" / "broken" / "counters.json"), broken_bytes);
        EXPECT_EQ(slurp(file()), good_bytes);

        // Without a workspace nothing is looked at.
        AppState empty;
        // The row is looked up and run by hand, since it needs a context on the empty state in
        // place of the fixture's own.
        CommandContext bare{empty, dialogs, clock};
        // The arguments are good and p1 has a file, so the error can come only from the lack of a
        // workspace.
        Args args(command, Payload(std::string(R"({"projectId":"p1")") + rest + "}"));
        Answer a = *find_command(command)->run(bare, args).wait();
        EXPECT_EQ(error_text(a), "Workspace not configured") << command;

        // A projectId that is not text is refused before anything is read.
        Answer refused = call(command, std::string(R"({"projectId":7)") + rest + "}");
        EXPECT_EQ(error_text(refused), "invalid args `projectId` for command `" + std::string(command) +
                                           "`: invalid type: integer `7`, expected a string");
    }
}

TEST_F(Counters, AFailedWriteLeavesTheFileAndReportsIt) {
    store(sample());
    const std::string bytes = slurp(file());
    // The same root is opened again with a storage that fails for counters.json. The sample has to
    // be in place first, so that the commands find a file to read and get as far as the write.
    state.replace(root(), given(std::make_shared<FailingStorage>("counters.json")));
    for (const auto& [command, rest] : kEveryCommand) {
        // get_counters writes nothing, so it has no failed write to report.
        if (std::string_view(command) == "get_counters") continue;
        SCOPED_TRACE(command);
        Answer a = call(command, std::string(R"({"projectId":"p1")") + rest + "}");
        ASSERT_FALSE(a.ok) << a.json;
        EXPECT_EQ(error_text(a), "IO error: No space left on device (os error 28)");
        // The old bytes must survive the failure, so a command may not empty or cut the file
        // before the new text is written.
        EXPECT_EQ(slurp(file()), bytes);
    }
}

}  // namespace
}  // namespace tf::test
