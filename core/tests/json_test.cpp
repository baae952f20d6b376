/*
 * Checks the JSON reader and writer through exact texts, positions and value kinds, and through
 * round trips in which one reads what the other wrote. Error cases pass through a helper that
 * turns a parse result into text, so failures and successes can share a table. Reading arrays as
 * bytes is compared with plain reading of the same input, since the two may differ only in how the
 * array is stored. Repeated keys survive parsing and are removed only by a separate call on the
 * value. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/value.hpp"
#include "json/write.hpp"

namespace tf::json {
namespace {

// Gives the error's text, or "parsed" on success, so that a table can expect either outcome as a
// plain string.
std::string parse_error(std::string_view text) {
    auto r = parse(text);
    if (!r) return r.error().text();
    return "parsed";
}

TEST(JsonParse, ErrorTextsAndPositions) {
    struct Case { std::string_view text, error; };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{}\n  x", "trailing characters at line 2 column 3"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"nul1", "expected ident at line 1 column 4"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1e999", "number out of range at line 1 column 5"},
        {"{\n  \"a\": [\n    1,\n  }", "expected value at line 4 column 3"},
        {"  {}  \n\t", "parsed"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << "input: " << c.text;
}

// Read as bytes or as values, an array parses alike: the same values, or
// the same error at the same place; only arrays of plain 0 to 255 become bytes.
TEST(JsonParse, ByteArraysReadLikeAnyOtherArray) {
    // `bytes` is looked at only when the text parses; for inputs that fail, such as `[1,2`, the
    // two errors are compared instead.
    struct Case { std::string_view text; bool bytes; };
    // The written form decides, not just the value: 1.0 and 1e2 lie within 0 to 255 but are
    // floats, so their arrays stay ordinary. So does an empty array.
    const Case cases[] = {
        {"[0,255]", true},
        {"[ 1 ,\n 2 ,\r\n\t3 ]", true},
        {"{\"data\":[7,8],\"names\":[\"a\"]}", true},
        {"[256]", false},
        {"[1,-1]", false},
        {"[01]", false},
        {"[1,]", false},
        {"[1.0]", false},
        {"[1e2]", false},
        {"[1000]", false},
        {"[1,\"a\"]", false},
        {"[[1]]", false},
        {"[1,2", false},
        {"[1 2]", false},
        {"\n[1,\n2,\n00]", false},
        {"[1,2]x", false},
        {"[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto plain = parse(c.text);
        auto bytes = parse(c.text, {.byte_arrays = true});
        ASSERT_EQ(plain.has_value(), bytes.has_value());
        if (!plain) {
            EXPECT_EQ(bytes.error().text(), plain.error().text());
            continue;
        }
        EXPECT_EQ(to_string(*bytes), to_string(*plain));
        EXPECT_EQ(bytes->end.offset, plain->end.offset);
        // An input that is an object must have a "data" member, since the result of find is
        // dereferenced unchecked.
        const Value& array = bytes->is_object() ? *bytes->find("data") : *bytes;
        EXPECT_EQ(array.byte_array() != nullptr, c.bytes);
        // Stored as bytes or not, it still answers as an array.
        EXPECT_TRUE(array.is_array());
        EXPECT_EQ(plain->byte_array(), nullptr);
    }
    // Checks the values themselves where the number of digits changes, 9 to 10 and 99 to 100, and
    // at the upper limit.
    EXPECT_EQ(*parse("[0,9,10,99,100,255]", {.byte_arrays = true})->byte_array(),
              (std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255}));
}

// A minus sign gives Int, and a point or an exponent gives Float even for a whole number such as
// 1e3. An integer above 2^64-1 becomes a Float rather than an error.
TEST(JsonParse, NumberKindFollowsWrittenForm) {
    auto kind = [](std::string_view t) { return parse(t).value().type(); };
    EXPECT_EQ(kind("1"), Value::Type::UInt);
    EXPECT_EQ(kind("-1"), Value::Type::Int);
    EXPECT_EQ(kind("1.0"), Value::Type::Float);
    EXPECT_EQ(kind("1e3"), Value::Type::Float);
    EXPECT_EQ(kind("18446744073709551615"), Value::Type::UInt);
    EXPECT_EQ(kind("18446744073709551616"), Value::Type::Float);
    // The magnitude 2^63 does not fit a positive int64, so a reader that converted the digits to
    // int64 before negating would fail here.
    EXPECT_EQ(parse("-9223372036854775808").value().as_int(), std::numeric_limits<std::int64_t>::min());
    // Below the smallest double: zero or the nearest subnormal, not an error.
    EXPECT_EQ(parse("1.5e-400").value().as_float(), 0.0);
    EXPECT_EQ(parse("4.9e-324").value().as_float(), std::numeric_limits<double>::denorm_min());
}

TEST(JsonParse, StringsAndRepeatedKeys) {
    Value v = parse(R"({"a":"\u00e9\ud83e\uddf6\n","a":2,"b":{"c":1,"c":[3]}})").value();
    EXPECT_EQ(v.as_object().size(), 3u);  // the reader keeps repeats
    // The surrogate pair d83e ddf6 joins into the single code point U+1F9F6, four bytes in UTF-8,
    // not two sequences of three.
    EXPECT_EQ(v.as_object()[0].second.as_string(), "\xC3\xA9\xF0\x9F\xA7\xB6\n");
    EXPECT_EQ(v.find("a")->as_uint(), 2u);  // lookup takes the last
    // Reaches into nested objects too: the repeated "c" inside "b" is reduced along with the outer
    // "a".
    v.dedupe_keys_last_wins();
    EXPECT_EQ(to_string(v), R"({"a":2,"b":{"c":[3]}})");
}

TEST(JsonParse, StringsMustBeUtf8) {
    const std::string_view good[] = {"\"\xC3\xA9\"", "\"\xE2\x82\xAC\"", "\"\xEF\xBF\xBF\"", "\"\xF0\x9F\xA7\xB6\"",
                                     "\"\xF4\x8F\xBF\xBF\"", "{\"\xC3\xA9\":1}"};
    for (std::string_view t : good) EXPECT_EQ(parse_error(t), "parsed") << t;
    struct Case { std::string_view text, error; };
    // The column is that of the sequence's first byte, not of the byte that breaks it: in the
    // second case C3 stands at column 4 and the quote that cuts it short at 5.
    const Case bad[] = {
        {"\"\x80\"", "invalid unicode code point at line 1 column 2"},          // a lone continuation byte
        {"\"ab\xC3\"", "invalid unicode code point at line 1 column 4"},        // cut short by the quote
        {"\"\xC3", "invalid unicode code point at line 1 column 2"},             // cut short by the end
        {"\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},      // overlong NUL
        {"\"\xE0\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // overlong
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},  // a surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // above U+10FFFF
        {"\"\xF5\x80\x80\x80\"", "invalid unicode code point at line 1 column 2"},
        {"{\"k\xFF\":1}", "invalid unicode code point at line 1 column 4"},     // in a key
    };
    for (const auto& c : bad) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonParse, ManyRepeatedKeysKeepTheLastOfEach) {
    std::string text = "{";
    // Seven keys take turns, so the last value of each is among 79993 to 79999; 79993 leaves 4
    // when divided by 7, which puts k4 first. The comma after the final round is needed because
    // "n" follows.
    for (int k = 0; k < 80000; ++k) text += "\"k" + std::to_string(k % 7) + "\":" + std::to_string(k) + ",";
    text += "\"n\":{\"x\":1,\"x\":2}}";
    Value v = parse(text).value();
    v.dedupe_keys_last_wins();
    // Each kept member stands where its last value stood.
    EXPECT_EQ(to_string(v), R"({"k4":79993,"k5":79994,"k6":79995,"k0":79996,"k1":79997,"k2":79998,"k3":79999,"n":{"x":2}})");
}

TEST(JsonWrite, NumbersReadBackAndLookLikeTheReaderExpects) {
    struct Case { double d; std::string_view text; };
    // Whole numbers keep a ".0" so that they read back as Float, not UInt. Plain digits end
    // between 1e15 and 1e16, where the exponent form begins. JSON has no NaN or infinity, so both
    // are written as null and left out of the read-back check.
    const Case cases[] = {
        {1.0, "1.0"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {0.0, "0.0"}, {123.456, "123.456"},
        {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1e21, "1e21"}, {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"}, {1.7976931348623157e308, "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"}, {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        std::string s;
        Writer w(s);
        w.number(c.d);
        EXPECT_EQ(s, c.text);
        if (std::isfinite(c.d)) EXPECT_EQ(parse(s).value().as_double(), c.d);
    }
}

TEST(JsonWrite, EscapesAreFoundAnywhereInLongText) {
    for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
        // Moves the special character through 24 successive offsets, so a writer that looks at
        // several bytes at once would show a miss at one of them.
        for (std::size_t at = 0; at < 24; ++at) {
            std::string text = "abcdefghijklmnopqrstuvwxyz\xC3\xA9";
            text.insert(at, 1, special);
            std::string out;
            Writer(out).string(text);
            EXPECT_EQ(parse(out).value().as_string(), text) << out;
            // Only control characters must be gone from the output; an escaped quote or backslash
            // still appears there, behind a backslash.
            if (static_cast<unsigned char>(special) < 0x20) {
                EXPECT_EQ(out.find(special), std::string::npos) << out;
            }
        }
    }
}

TEST(JsonWrite, EscapesAndPrettyLayout) {
    Value v = parse(R"({"k":"q\"b\\s/\u0001\t\u007fé","e":[],"o":{},"l":[1,{"x":null}]})").value();
    EXPECT_EQ(to_string(v), R"({"k":"q\"b\\s/\u0001\t)" "\x7f" R"(é","e":[],"o":{},"l":[1,{"x":null}]})");
    // Empty arrays and objects stay on one line even in the pretty layout; the others indent by
    // two spaces a level.
    EXPECT_EQ(to_string(v, true),
              "{\n  \"k\": \"q\\\"b\\\\s/\\u0001\\t\x7f\xC3\xA9\",\n  \"e\": [],\n  \"o\": {},\n"
              "  \"l\": [\n    1,\n    {\n      \"x\": null\n    }\n  ]\n}");
}

}  // namespace
}  // namespace tf::json
