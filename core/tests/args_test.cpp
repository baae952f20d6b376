/*
 * Checks how command arguments are read from a payload, first one key at a time and then through
 * whole command rows. The single-key tests wrap a typed read in a Reader that turns its outcome
 * into one text, so that values and refusals fit the same table. The row tests build a CommandRow
 * from a plain function and its key names, run it in a new context and compare the JSON of the
 * Answer. Refusals are compared in full, so a change of wording fails here.
 */
#include <gtest/gtest.h>

#include <functional>

#include "command.hpp"
#include "scripted_dialogs.hpp"

namespace tf {
namespace {

// Runs one reader on a payload and gives "ok:<value>" or the refusal text.
using Reader = std::function<std::string(Args&)>;

// Serves the number types; the overloads below are preferred for strings and byte lists, which
// std::to_string does not take.
template <class T>
std::string shown(const T& v) { return std::to_string(v); }
std::string shown(const std::string& v) { return v; }
// A comma follows each byte, the last one too: bytes 0 and 255 give "[0,255,]", and an empty list
// gives "[]".
std::string shown(const std::vector<std::uint8_t>& v) {
    std::string s;
    for (auto b : v) s += std::to_string(b) + ",";
    return "[" + s + "]";
}
// Must stand below the other overloads. Argument-dependent lookup for std types does not search
// namespace tf, so the call inside finds only what is declared above.
template <class T>
std::string shown(const std::optional<T>& v) { return v ? shown(*v) : "none"; }

// The lambda keeps key as a view, so the text behind it must outlive the Reader. The callers here
// pass string literals.
template <class T>
Reader reader(std::string_view key) {
    return [key](Args& a) {
        auto out = a.read<T>(key);
        if (!out) return out.error().text();
        return "ok:" + shown(*out);
    };
}

// A whole number outside the type's range is an "invalid value", while another written form is an
// "invalid type". So 2147483648 and 1.0 are refused as i32 in different words, and 1e3 is refused
// although it equals 1000. The other way round, a float takes the whole number 2.
TEST(Args, ReadersAcceptAndRefuseByWrittenForm) {
    const auto u32 = reader<std::uint32_t>("page");
    const auto i32 = reader<std::int32_t>("delta");
    const auto opt_i32 = reader<std::optional<std::int32_t>>("targetRows");
    const auto text = reader<std::string>("title");
    const auto opt_text = reader<std::optional<std::string>>("patternId");
    const auto f32 = reader<float>("scale");
    const auto opt_f64 = reader<std::optional<double>>("zoom");
    const auto bytes = reader<std::vector<std::uint8_t>>("data");
    const auto opt_bytes = reader<std::optional<std::vector<std::uint8_t>>>("fileBytes");
    const std::string pre = "invalid args `";
    struct Case { Reader read; std::string payload; std::string expected; };
    // An absent key and a null both give "none" for an optional type. For a required one they
    // differ: absent is a missing key, null is a wrong type. Of a repeated key the last value
    // counts, and an array payload is treated as lacking the key.
    const Case cases[] = {
        {i32, R"({"delta":2147483647})", "ok:2147483647"},
        {i32, R"({"delta":-2147483648})", "ok:-2147483648"},
        {i32, R"({"delta":2147483648})", pre + "delta` for command `cmd`: invalid value: integer `2147483648`, expected i32"},
        {i32, R"({"delta":1.0})", pre + "delta` for command `cmd`: invalid type: floating point `1.0`, expected i32"},
        {i32, R"({"delta":1e3})", pre + "delta` for command `cmd`: invalid type: floating point `1000.0`, expected i32"},
        {i32, R"({"delta":"1"})", pre + "delta` for command `cmd`: invalid type: string \"1\", expected i32"},
        {i32, R"({})", pre + "delta` for command `cmd`: command cmd missing required key delta"},
        {u32, R"({"page":4294967295})", "ok:4294967295"},
        {u32, R"({"page":-1})", pre + "page` for command `cmd`: invalid value: integer `-1`, expected u32"},
        {u32, R"({"page":0})", "ok:0"},
        {opt_i32, R"({})", "ok:none"},
        {opt_i32, R"({"targetRows":null})", "ok:none"},
        {opt_i32, R"({"targetRows":40})", "ok:40"},
        {text, R"({"title":null})", pre + "title` for command `cmd`: invalid type: null, expected a string"},
        {text, R"({"title":5})", pre + "title` for command `cmd`: invalid type: integer `5`, expected a string"},
        {text, R"({"title":"a","title":"b"})", "ok:b"},
        {text, R"([1,2])", pre + "title` for command `cmd`: command cmd missing required key title"},
        {opt_text, R"({"patternId":null})", "ok:none"},
        {opt_text, R"({"patternId":3})", pre + "patternId` for command `cmd`: invalid type: integer `3`, expected a string"},
        {f32, R"({"scale":2})", "ok:2.000000"},
        {f32, R"({"scale":null})", pre + "scale` for command `cmd`: invalid type: null, expected f32"},
        {opt_f64, R"({"zoom":"x"})", pre + "zoom` for command `cmd`: invalid type: string \"x\", expected f64"},
        {opt_f64, R"({})", "ok:none"},
        {bytes, R"({"data":[]})", "ok:[]"},
        {bytes, R"({"data":[0,255]})", "ok:[0,255,]"},
        {bytes, R"({"data":[256]})", pre + "data` for command `cmd`: invalid value: integer `256`, expected u8"},
        {bytes, R"({"data":"AAE="})", pre + "data` for command `cmd`: invalid type: string \"AAE=\", expected a sequence"},
        {bytes, R"({"data":null})", pre + "data` for command `cmd`: invalid type: null, expected a sequence"},
        {opt_bytes, R"({"fileBytes":null})", "ok:none"},
    };
    for (const auto& c : cases) {
        Args a("cmd", Payload(c.payload));
        EXPECT_EQ(c.read(a), c.expected) << c.payload;
    }
}

// Runs a command row on a payload with no workspace chosen.
Answer run_row(const CommandRow& row, std::string payload) {
    AppState state;
    ScriptedDialogs dialogs;
    SystemClock clock;
    CommandContext ctx{state, dialogs, clock};
    // The wait must finish before this function returns, since state, dialogs and clock are locals
    // that a running command may still use.
    return *row.run(ctx, Args(row.name, Payload(std::move(payload)))).wait();
}

int body_runs = 0;

// Returns the count after this call, so the answer "1" at the end of the test shows that the
// refused runs never got here.
Result<int> counted_body(CommandContext&, std::string_view, std::string_view, std::int32_t) { return ++body_runs; }

TEST(Args, FirstRefusedKeyIsReportedAndLaterKeysAreNotRead) {
    const CommandRow row = sync_command("increment_subcounter", counted_body, "projectId", "subcounterId", "delta");
    // The counter is a global, so it is zeroed here in case the test runs more than once in a
    // process.
    body_runs = 0;
    // All three keys are bad here, subcounterId by being absent, yet only projectId is named: keys
    // are read in the order the row lists them.
    Answer a = run_row(row, R"({"projectId":1,"delta":"x"})");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json,
              "\"invalid args `projectId` for command `increment_subcounter`: invalid type: integer `1`, expected a string\"");
    // Of the later keys, the first refused one is named; the body never runs.
    EXPECT_EQ(run_row(row, R"({"projectId":"p","delta":"x"})").json,
              "\"invalid args `subcounterId` for command `increment_subcounter`: command increment_subcounter missing "
              "required key subcounterId\"");
    EXPECT_EQ(body_runs, 0);
    EXPECT_EQ(run_row(row, R"({"projectId":"p","subcounterId":"s","delta":3})").json, "1");
}

// Every key is read by its parameter's type, as many keys as the body takes.
Result<std::string> seven_keys(CommandContext&, std::string_view id, std::optional<std::string> pattern, std::uint32_t page,
                               std::optional<double> zoom, float scale, const std::vector<std::uint8_t>& data,
                               std::vector<std::string> names) {
    // Joins the arguments in parameter order, so a value that reached the wrong parameter changes
    // the text.
    std::string out = std::string(id) + "|" + pattern.value_or("none") + "|" + std::to_string(page) + "|" +
                      (zoom ? std::to_string(*zoom) : "none") + "|" + std::to_string(scale) + "|" + shown(data);
    for (const std::string& n : names) out += "|" + n;
    return out;
}

TEST(Args, RowsReadEachKeyByItsParametersType) {
    const CommandRow row =
        async_command("seven_keys", seven_keys, "id", "patternId", "page", "zoom", "scale", "data", "names");
    EXPECT_EQ(row.kind, CommandKind::Async);
    EXPECT_EQ(row.keys, (std::vector<std::string_view>{"id", "patternId", "page", "zoom", "scale", "data", "names"}));
    // The payload lists its keys in another order than the row and leaves out patternId and zoom.
    // Values are matched by key name, and the two absent optionals arrive empty.
    EXPECT_EQ(run_row(row, R"({"names":["a","b"],"data":[1,2],"scale":2,"page":4,"id":"x"})").json,
              "\"x|none|4|none|2.000000|[1,2,]|a|b\"");
    // The fault is in an element of the array, but the refusal names the key that holds it.
    EXPECT_EQ(run_row(row, R"({"id":"x","page":4,"scale":2,"data":[1],"names":[1]})").json,
              "\"invalid args `names` for command `seven_keys`: invalid type: integer `1`, expected a string\"");
}

// An object without the key would read as none. Raw bytes hold no keys at all, and that is refused
// rather than taken as an absent value.
TEST(Args, BytesPayloadIsRefusedEvenForOptionalKeys) {
    Args a("import_stash", Payload(std::vector<std::uint8_t>{1, 2}));
    auto path = a.read<std::optional<std::string>>("filePath");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().text(), "invalid args `filePath` for command `import_stash`: command import_stash expected a "
                            "value for key filePath but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tf
