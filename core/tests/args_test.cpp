#include <gtest/gtest.h>

#include <functional>

#include "args.hpp"

namespace tf {
namespace {

// Runs one reader on a payload and gives "ok:<value>" or the refusal text.
using Reader = std::function<std::string(Args&)>;

template <class T>
std::string shown(const T& v) { return std::to_string(v); }
std::string shown(const std::string& v) { return v; }
std::string shown(const std::vector<std::uint8_t>& v) {
    std::string s;
    for (auto b : v) s += std::to_string(b) + ",";
    return "[" + s + "]";
}
template <class T>
std::string shown(const std::optional<T>& v) { return v ? shown(*v) : "none"; }

template <class T, bool (Args::*Read)(std::string_view, T&)>
Reader reader(std::string_view key) {
    return [key](Args& a) {
        T out{};
        if (!(a.*Read)(key, out)) return a.refusal_text();
        return "ok:" + shown(out);
    };
}

TEST(Args, ReadersAcceptAndRefuseByWrittenForm) {
    const auto u32 = reader<std::uint32_t, &Args::u32>("page");
    const auto i32 = reader<std::int32_t, &Args::i32>("delta");
    const auto opt_i32 = reader<std::optional<std::int32_t>, &Args::opt_i32>("targetRows");
    const auto text = reader<std::string, &Args::string>("title");
    const auto opt_text = reader<std::optional<std::string>, &Args::opt_string>("patternId");
    const auto f32 = reader<float, &Args::f32>("scale");
    const auto opt_f64 = reader<std::optional<double>, &Args::opt_f64>("zoom");
    const auto bytes = reader<std::vector<std::uint8_t>, &Args::bytes>("data");
    const auto opt_bytes = reader<std::optional<std::vector<std::uint8_t>>, &Args::opt_bytes>("fileBytes");
    const std::string pre = "invalid args `";
    struct Case { Reader read; std::string payload; std::string expected; };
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

TEST(Args, FirstRefusedKeyIsReportedAndLaterKeysAreNotRead) {
    Args a("increment_subcounter", Payload(std::string(R"({"projectId":1,"delta":"x"})")));
    std::string project, sub;
    std::int32_t delta = 0;
    bool ok = a.string("projectId", project) && a.string("subcounterId", sub) && a.i32("delta", delta);
    EXPECT_FALSE(ok);
    EXPECT_EQ(a.refusal_text(),
              "invalid args `projectId` for command `increment_subcounter`: invalid type: integer `1`, expected a string");
    // A reader after a refusal does nothing.
    EXPECT_FALSE(a.i32("delta", delta));
    EXPECT_EQ(a.refusal().json,
              "\"invalid args `projectId` for command `increment_subcounter`: invalid type: integer `1`, expected a string\"");
}

TEST(Args, BytesPayloadIsRefusedEvenForOptionalKeys) {
    Args a("import_stash", Payload(std::vector<std::uint8_t>{1, 2}));
    std::optional<std::string> path;
    EXPECT_FALSE(a.opt_string("filePath", path));
    EXPECT_EQ(a.refusal_text(), "invalid args `filePath` for command `import_stash`: command import_stash expected a "
                                "value for key filePath but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tf
