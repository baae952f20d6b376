// counters.json as the counter commands read and write it: hand-written
// files read through get_counters, and the bytes a change writes back.
#include "records/counters.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

// Parses the answer and returns the string's unescaped text, so the expected fragments need no
// JSON quoting. Text that doesn't parse, or parses to something other than a string, comes back as
// a marked copy of the raw answer: the comparison then fails and shows what arrived.
std::string error_text(const Answer& a) {
    auto v = json::parse(a.json);
    auto* value = v ? &*v : nullptr;
    return value && value->is_string() ? value->as_string() : "<not an error string: " + a.json + ">";
}

// Written just as an answer writes it, compact and with its null spelled out, because it serves
// both as input and as the text looked for in the answer.
const std::string kMain = R"({"id":"ctr-main","label":"Main Row","current_row":0,"target_rows":null})";
// One sub-counter with all eleven fields in the order they are written and the defaults filled in.
// Cases that leave fields out look for this text, and the brackets put around it there also prove
// that it is the only element.
const std::string kSub =
    R"({"id":"s","label":"L","color":null,"current_row":1,"is_linked":false,"repeat_start":null,)"
    R"("repeat_end":null,"is_archived":false,"sort_order":0,"show_repeat_info":false,"repeat_count":0})";

// Pastes both parts in unparsed, so a case can pass an array, a bare number or a record with
// missing keys. Empty `subs` gives "subcounters":[]. The "t" for updated_at shows that reading
// asks only for a string there, not for a time.
std::string file_with(const std::string& main, const std::string& subs) {
    return R"({"version":1,"main":)" + main + R"(,"subcounters":[)" + subs + R"(],"updated_at":"t"})";
}
std::string file_with_sub(const std::string& sub) { return file_with(kMain, sub); }

class CounterRecords : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        // A change stamps updated_at from this clock, and the expected bytes in the writing tests
        // below repeat this time. Change it here and there together.
        clock.set("2024-05-02T08:30:00+00:00");
    }
    // The folder p1 has to match the projectId sent in each call, or the commands would look at
    // another file.
    std::filesystem::path file() const { return root() / "projects" / "p1" / "counters.json"; }
};

// `want` is looked for as a substring, so a short one pins down just that part, while a whole file
// as `want` pins down every field and their order.
struct ReadCase {
    std::string name;
    std::string text;
    std::string want;  // a part of the answer, or of the error text when it starts with "!"
};

// Each case replaces the file, reads it and then checks that its bytes are unchanged, after a
// refusal as well as after a success. Five sub-counter fields may be absent: color, repeat_start,
// repeat_end, show_repeat_info and repeat_count. The first three also accept null; the last two
// don't.
TEST_F(CounterRecords, ReadingRules) {
    // In the array form fields go by position: nine elements reach sort_order and leave the last
    // two to their defaults, eight stop short of it and twelve are too many. Where label and
    // is_linked are both missing, label is named, as it comes first in the record. The UTF-8 case
    // overwrites offset 30, the hyphen in "ctr-main", so the JSON around it stays well formed and
    // only the encoding is wrong.
    const ReadCase cases[] = {
        {"absent optional fields take their defaults",
         file_with_sub(R"({"id":"s","label":"L","current_row":1,"is_linked":false,"is_archived":false,"sort_order":0})"),
         "[" + kSub + "]"},
        {"main without target_rows has no goal",
         file_with(R"({"id":"ctr-main","label":"Main Row","current_row":0})", ""), kMain},
        {"null reads as absent where null is allowed",
         file_with(R"({"id":"ctr-main","label":"Main Row","current_row":0,"target_rows":null})",
                   R"({"id":"s","label":"L","color":null,"current_row":1,"is_linked":false,"repeat_start":null,)"
                   R"("repeat_end":null,"is_archived":false,"sort_order":0})"),
         "[" + kSub + "]"},
        {"keys in any order, escapes resolved",
         R"({"updated_at":"t","subcounters":[{"sort_order":0,"is_archived":false,"is_linked":false,)"
         R"("cur\u0072ent_row":1,"label":"L","id":"s"}],"main":{"current_row":0,"label":"Main Row","id":"ctr-main"},)"
         R"("version":1})",
         file_with_sub(kSub)},
        {"unknown keys at every level are skipped",
         R"({"extra":{"a":[1,{"b":null}]},"version":1,"main":{"id":"ctr-main","label":"Main Row","current_row":0,)"
         R"("note":[]},"subcounters":[{"id":"s","label":"L","current_row":1,"is_linked":false,"is_archived":false,)"
         R"("sort_order":0,"note":{"x":{"y":1}}}],"updated_at":"t"})",
         file_with_sub(kSub)},
        {"32-bit edges and a negative version",
         R"({"version":-1,"main":{"id":"ctr-main","label":"M","current_row":2147483647,"target_rows":-2147483648},)"
         R"("subcounters":[],"updated_at":"t"})",
         R"({"version":-1,"main":{"id":"ctr-main","label":"M","current_row":2147483647,"target_rows":-2147483648},)"
         R"("subcounters":[],)"},
        {"trailing whitespace", file_with_sub("") + " \t\r\n\n", R"("subcounters":[],"updated_at":"t"})"},
        {"a sub-counter array of nine", file_with_sub(R"(["s","L",null,1,false,null,null,false,0])"), "[" + kSub + "]"},
        {"a sub-counter array of eleven", file_with_sub(R"(["s","L",null,1,false,null,null,false,0,false,0])"),
         "[" + kSub + "]"},
        {"the whole file as arrays", R"([1,["ctr-main","Main Row",0,null],[],"t"])", file_with_sub("")},

        {"null show_repeat_info",
         file_with_sub(R"({"id":"s","label":"L","current_row":1,"is_linked":false,"is_archived":false,)"
                       R"("sort_order":0,"show_repeat_info":null})"),
         "!invalid type: null, expected a boolean"},
        {"null repeat_count",
         file_with_sub(R"({"id":"s","label":"L","current_row":1,"is_linked":false,"is_archived":false,)"
                       R"("sort_order":0,"repeat_count":null})"),
         "!invalid type: null, expected i32"},
        {"null label",
         file_with_sub(R"({"id":"s","label":null,"current_row":1,"is_linked":false,"is_archived":false,"sort_order":0})"),
         "!invalid type: null, expected a string"},
        {"null subcounters", R"({"version":1,"main":)" + kMain + R"(,"subcounters":null,"updated_at":"t"})",
         "!invalid type: null, expected a sequence"},
        {"missing sort_order",
         file_with_sub(R"({"id":"s","label":"L","current_row":1,"is_linked":false,"is_archived":false})"),
         "!missing field `sort_order`"},
        {"the first missing field is named",
         file_with_sub(R"({"id":"s","current_row":1,"is_archived":false,"sort_order":0})"), "!missing field `label`"},
        {"keys are case-sensitive",
         file_with_sub(R"({"id":"s","label":"L","Current_row":1,"is_linked":false,"is_archived":false,"sort_order":0})"),
         "!missing field `current_row`"},
        {"missing updated_at", R"({"version":1,"main":)" + kMain + R"(,"subcounters":[]})",
         "!missing field `updated_at`"},
        {"a key given twice, even null",
         file_with_sub(R"({"id":"s","label":"L","color":null,"color":null,"current_row":1,"is_linked":false,)"
                       R"("is_archived":false,"sort_order":0})"),
         "!duplicate field `color`"},
        {"version written with a fraction", R"({"version":1.0,"main":)" + kMain + R"(,"subcounters":[],"updated_at":"t"})",
         "!invalid type: floating point `1.0`, expected i32"},
        {"version out of range", R"({"version":2147483648,"main":)" + kMain + R"(,"subcounters":[],"updated_at":"t"})",
         "!invalid value: integer `2147483648`, expected i32"},
        {"version as text", R"({"version":"1","main":)" + kMain + R"(,"subcounters":[],"updated_at":"t"})",
         "!invalid type: string \"1\", expected i32"},
        {"current_row written with a fraction",
         file_with(R"({"id":"ctr-main","label":"M","current_row":5.0})", ""), "!invalid type: floating point `5.0`"},
        {"a second value after the file", file_with_sub("") + " {}", "!trailing characters"},
        {"a character after the file", file_with_sub("") + "x", "!trailing characters"},
        {"a byte order mark", "\xEF\xBB\xBF" + file_with_sub(""), "!JSON error: "},
        {"a sub-counter array of eight", file_with_sub(R"(["s","L",null,1,false,null,null,false])"),
         "!invalid length 8, expected struct Subcounter with 11 elements"},
        {"a sub-counter array of twelve", file_with_sub(R"(["s","L",null,1,false,null,null,false,0,false,0,1])"),
         "!invalid length 12"},
        {"a main counter array of three", file_with(R"(["ctr-main","M",0])", ""),
         "!invalid length 3, expected struct MainCounter with 4 elements"},
        {"null file", "null", "!invalid type: null, expected struct CounterFile"},
        {"main as text", file_with("\"m\"", ""), "!expected struct MainCounter"},
        {"a sub-counter as a number", file_with_sub("3"), "!expected struct Subcounter"},
        {"not UTF-8", file_with_sub("").replace(30, 1, "\xFF"), "!IO error: stream did not contain valid UTF-8"},
    };
    for (const ReadCase& c : cases) {
        // Adds the case's name to each failure inside the loop, since the line number is the same
        // for all of them. A failed ASSERT leaves the whole test, so the cases after it don't run.
        SCOPED_TRACE(c.name);
        spit(file(), c.text);
        Answer a = call("get_counters", R"({"projectId":"p1"})");
        // The mark is cut off again before the search: "!missing field `label`" looks for "missing
        // field `label`" in the error text.
        if (c.want.starts_with("!")) {
            ASSERT_FALSE(a.ok) << a.json;
            const std::string text = error_text(a);
            EXPECT_NE(text.find(c.want.substr(1)), std::string::npos) << text;
            // Errors found while parsing must carry the prefix and a position. The UTF-8 failure
            // is reported as an IO error instead and is exempt from both checks.
            if (!c.want.starts_with("!IO")) {
                EXPECT_TRUE(text.starts_with("JSON error: ")) << text;
                EXPECT_NE(text.find(" at line "), std::string::npos) << text;
            }
        } else {
            ASSERT_TRUE(a.ok) << a.json;
            EXPECT_NE(a.json.find(c.want), std::string::npos) << a.json;
        }
        EXPECT_EQ(slurp(file()), c.text);  // reading writes nothing
    }
}

// Takes a default record to disk and through one change. The file is indented by two spaces and
// has no newline after the last brace, while the answer to the same change is compact, so both
// forms are compared in full.
TEST_F(CounterRecords, NewProjectFileWrittenBackInFull) {
    // The defaults supply version 1, the id "ctr-main", the label "Main Row", row 0 and no goal;
    // updated_at is the one field set by hand.
    CounterFile fresh;
    fresh.updated_at = "2024-05-01T10:00:00+00:00";
    spit(file(), rec::to_pretty(fresh));
    EXPECT_EQ(slurp(file()),
              "{\n  \"version\": 1,\n  \"main\": {\n    \"id\": \"ctr-main\",\n    \"label\": \"Main Row\",\n"
              "    \"current_row\": 0,\n    \"target_rows\": null\n  },\n  \"subcounters\": [],\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");

    // Row 0 plus delta 1 gives 1, and updated_at moves from the first of May to the fixture's
    // clock. Nothing else may differ between the two file texts.
    Answer a = call("increment_main", R"({"projectId":"p1","delta":1})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json,
              R"({"version":1,"main":{"id":"ctr-main","label":"Main Row","current_row":1,"target_rows":null},)"
              R"("subcounters":[],"updated_at":"2024-05-02T08:30:00+00:00"})");
    EXPECT_EQ(slurp(file()),
              "{\n  \"version\": 1,\n  \"main\": {\n    \"id\": \"ctr-main\",\n    \"label\": \"Main Row\",\n"
              "    \"current_row\": 1,\n    \"target_rows\": null\n  },\n  \"subcounters\": [],\n"
              "  \"updated_at\": \"2024-05-02T08:30:00+00:00\"\n}");
}

// The input has its keys out of order, unknown keys at two levels and no optional fields. The file
// written back has the fixed key order, explicit nulls and defaults, and neither "note" nor "x".
// The negative version, row and sort_order must survive as they are, with no clamping to zero.
TEST_F(CounterRecords, DefaultsAreWrittenAndUnknownKeysDropped) {
    spit(file(), R"({"note":{"keep":false},"updated_at":"t","subcounters":[{"sort_order":-1,"is_archived":true,)"
                 R"("is_linked":false,"current_row":-7,"label":"L","id":"s","x":[1]}],)"
                 R"("main":{"current_row":3,"label":"M","id":"ctr-main"},"version":-1})");
    // A delta of 0 leaves the row at 3 but still rewrites the file and stamps the time, which
    // makes it a way to see the rewriting alone.
    Answer a = call("increment_main", R"({"projectId":"p1","delta":0})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(slurp(file()),
              "{\n"
              "  \"version\": -1,\n"
              "  \"main\": {\n"
              "    \"id\": \"ctr-main\",\n"
              "    \"label\": \"M\",\n"
              "    \"current_row\": 3,\n"
              "    \"target_rows\": null\n"
              "  },\n"
              "  \"subcounters\": [\n"
              "    {\n"
              "      \"id\": \"s\",\n"
              "      \"label\": \"L\",\n"
              "      \"color\": null,\n"
              "      \"current_row\": -7,\n"
              "      \"is_linked\": false,\n"
              "      \"repeat_start\": null,\n"
              "      \"repeat_end\": null,\n"
              "      \"is_archived\": true,\n"
              "      \"sort_order\": -1,\n"
              "      \"show_repeat_info\": false,\n"
              "      \"repeat_count\": 0\n"
              "    }\n"
              "  ],\n"
              "  \"updated_at\": \"2024-05-02T08:30:00+00:00\"\n"
              "}");
}

TEST_F(CounterRecords, LabelsAreEscapedAndReadBackEqual) {
    spit(file(), file_with_sub(""));
    // Quotation mark, backslash, line feed, 0x1F, the short escapes, non-ASCII.
    const std::string label_json = R"("q\"b\\s\nc\u001f\t\b\f\r é ✓")";
    Answer a = call("add_subcounter", R"({"projectId":"p1","label":)" + label_json + "}");
    ASSERT_TRUE(a.ok) << a.json;
    const std::string text = slurp(file());
    // The indented file has a space after the colon and the compact answer has none, hence two
    // slightly different searches for one label.
    EXPECT_NE(text.find("\"label\": " + label_json + ",\n"), std::string::npos) << text;
    EXPECT_NE(a.json.find("\"label\":" + label_json + ","), std::string::npos) << a.json;

    Answer again = call("get_counters", R"({"projectId":"p1"})");
    // The answer has the same shape as the stored record, so the record reader can turn it back
    // into fields and the label can be compared as bytes instead of as JSON text.
    auto back = rec::from_text<CounterFile>(again.json);
    ASSERT_TRUE(back) << again.json;
    EXPECT_EQ(back->subcounters.at(0).label, "q\"b\\s\nc\x1f\t\b\f\r \xC3\xA9 \xE2\x9C\x93");
}

}  // namespace
}  // namespace tf::test
