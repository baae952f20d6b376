/*
 * Checks how a Project record is read from JSON text and written back. object_with builds an input
 * from a valid base with some members replaced, dropped or added, read turns the outcome into one
 * string, and compact_with builds the string a good read must give. The first test runs a table of
 * inputs through that path. The second fills a Project by hand, compares its pretty form byte by
 * byte, then reads that text back and writes it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "records/project.hpp"

namespace tf {
namespace {

using ::testing::StartsWith;

// The members of a valid record, in field order; a case replaces or drops some.
const std::vector<std::pair<std::string, std::string>> kBase = {
    {"version", "1"},          {"id", "\"p1\""},          {"title", "\"Socks\""},
    {"status", "\"active\""},  {"yarn", "[]"},            {"needles", "[]"},
    {"tags", "[]"},            {"pattern_ids", "[]"},     {"timer_enabled", "false"},
    {"created_at", "\"c\""},   {"updated_at", "\"u\""},
};
// Marks a member to leave out. Without quotes it is no JSON value, so it cannot clash with one a
// case wants to send.
const char* const kDrop = "<drop>";

// The values in change are raw JSON text, so a string must bring its own quotes. extra goes in as
// it stands before the closing brace and must bring its own leading comma.
std::string object_with(const std::map<std::string, std::string>& change, const std::string& extra = "") {
    std::string s = "{";
    for (const auto& [k, v] : kBase) {
        auto it = change.find(k);
        if (it != change.end() && it->second == kDrop) continue;
        // The brace alone makes the size 1, so the first member kept gets no comma, even when
        // members before it were dropped.
        if (s.size() > 1) s += ",";
        s += "\"" + k + "\":" + (it != change.end() ? it->second : v);
    }
    // Keys the base lacks follow it in the map's byte order, so "Title" comes before "notes". Each
    // puts a comma in front of itself, which needs at least one base member to be left.
    for (const auto& [k, v] : change)
        if (v != kDrop && std::none_of(kBase.begin(), kBase.end(), [&](auto& m) { return m.first == k; }))
            s += ",\"" + k + "\":" + v;
    // extra is how a case repeats a key, which the map cannot hold twice.
    return s + extra + "}";
}

// "ok:<compact form>" or the error text.
std::string read(const std::string& text) {
    auto p = rec::from_text<Project>(text);
    return p ? "ok:" + rec::to_compact(*p) : p.error().text();
}

// yarn, page and zoom are raw JSON, while status is a bare word that gets its quotes here. The
// defaults describe the unchanged base, with the five last_open members written as null although
// the base leaves them out.
std::string compact_with(const std::string& yarn, const std::string& status = "active",
                         const std::string& page = "null", const std::string& zoom = "null") {
    return "ok:{\"version\":1,\"id\":\"p1\",\"title\":\"Socks\",\"status\":\"" + status + "\",\"yarn\":" + yarn +
           ",\"needles\":[],\"tags\":[],\"pattern_ids\":[],\"timer_enabled\":false,\"last_open_pattern_id\":null,"
           "\"last_open_page\":" + page + ",\"last_open_zoom\":" + zoom +
           ",\"last_open_scroll_x\":null,\"last_open_scroll_y\":null,\"created_at\":\"c\",\"updated_at\":\"u\"}";
}

TEST(ProjectRecord, ReadsByTheFieldRules) {
    // The version 0 case reuses compact_with by cutting its first 15 characters, ok:{"version":1,
    // and putting the same text with a 0 in their place.
    struct Case { std::string text; std::string expected; };
    const std::string err = "JSON error: ";
    const Case cases[] = {
        // the reading position may be missing: all null
        {object_with({}), compact_with("[]")},
        // string-or-list
        {object_with({{"yarn", "\"Merino, 4ply\""}}), compact_with("[\"Merino, 4ply\"]")},
        {object_with({{"yarn", "\"\""}}), compact_with("[]")},
        {object_with({{"yarn", "[\"a\",\"\",\"a\"]"}}), compact_with("[\"a\",\"\",\"a\"]")},
        {object_with({{"yarn", "null"}}), err + "invalid type: null, expected string or array of strings"},
        {object_with({{"needles", "3"}}), err + "invalid type: integer `3`, expected string or array of strings"},
        {object_with({{"yarn", "[\"a\",1]"}}), err + "invalid type: integer `1`, expected a string"},
        {object_with({{"tags", "\"wool\""}}), err + "invalid type: string \"wool\", expected a sequence"},
        // required fields have no defaults
        {object_with({{"timer_enabled", kDrop}}), err + "missing field `timer_enabled`"},
        {object_with({{"tags", kDrop}, {"pattern_ids", kDrop}}), err + "missing field `tags`"},
        {object_with({{"timer_enabled", "null"}}), err + "invalid type: null, expected a boolean"},
        // status
        {object_with({{"status", "\"complete\""}}), compact_with("[]", "complete")},
        {object_with({{"status", "{\"hibernating\":null}"}}), compact_with("[]", "hibernating")},
        {object_with({{"status", "\"Active\""}}),
         err + "unknown variant `Active`, expected one of `active`, `hibernating`, `complete`"},
        {object_with({{"status", "\"paused\""}}),
         err + "unknown variant `paused`, expected one of `active`, `hibernating`, `complete`"},
        {object_with({{"status", "{\"complete\":1}"}}), err + "invalid type: integer `1`, expected unit variant"},
        {object_with({{"status", "{\"complete\":null,\"active\":null}"}}),
         err + "invalid length 2, expected map with a single key"},
        {object_with({{"status", "null"}}), err + "invalid type: null, expected enum ProjectStatus"},
        // numbers
        {object_with({{"version", "0"}}), "ok:{\"version\":0" + compact_with("[]").substr(15)},
        {object_with({{"version", "1.0"}}), err + "invalid type: floating point `1.0`, expected u32"},
        {object_with({{"version", "-1"}}), err + "invalid value: integer `-1`, expected u32"},
        {object_with({{"version", "4294967296"}}), err + "invalid value: integer `4294967296`, expected u32"},
        {object_with({{"last_open_page", "7"}, {"last_open_zoom", "2"}}), compact_with("[]", "active", "7", "2.0")},
        {object_with({{"last_open_page", "2.5"}}), err + "invalid type: floating point `2.5`, expected u32"},
        // repeated and unknown keys
        {object_with({}, ",\"title\":\"Socks\""), err + "duplicate field `title`"},
        {object_with({}, ",\"last_open_page\":null,\"last_open_page\":null"),
         err + "duplicate field `last_open_page`"},
        {object_with({{"notes", "{\"a\":[1,{\"b\":null}]}"}, {"Title", "5"}}), compact_with("[]")},
        // whole-document rules
        {object_with({}) + " \r\n\t", compact_with("[]")},
        {object_with({}) + "{}", err + "trailing characters"},
        {"\xEF\xBB\xBF" + object_with({}), err + "expected value"},
        {"5", err + "invalid type: integer `5`, expected struct Project"},
        // array form
        {R"([1,"p1","Socks","active","Merino",[],[],[],false,null,null,null,null,null,"c","u"])",
         compact_with("[\"Merino\"]")},
        {R"([1,"p1","Socks","active",[],[],[],[],false,null,null,null,null,null,"c"])",
         err + "invalid length 15, expected struct Project with 16 elements"},
        {R"([1,"p1","Socks","active",[],[],[],[],false,null,null,null,null,null,"c","u",0])", err},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string got = read(c.text);
        // A good read must match to the last character. A case that expects the bare prefix, the
        // array of 17 elements, pins no more than that reading fails. The rest leave the column
        // open.
        if (c.expected.starts_with("ok:")) EXPECT_EQ(got, c.expected);
        else if (c.expected == err) EXPECT_THAT(got, StartsWith(err));
        // Errors name the place in the text; the message before it is exact.
        else EXPECT_THAT(got, StartsWith(c.expected + " at line 1 column "));
    }
}

TEST(ProjectRecord, WritesEveryFieldInOrderWithEscapesAndNonFiniteAsNull) {
    // version, needles, pattern_ids, timer_enabled and last_open_pattern_id stay unset, so the
    // expected text also pins their defaults: 1, two empty lists, false and null.
    Project p;
    p.id = "p1";
    p.title = "Quote\" back\\ tab\t nl\n ctl\x1f \xC3\xBC";
    p.status = ProjectStatus::Hibernating;
    p.yarn = {"Merino"};
    p.tags = {"a", "b"};
    p.last_open_page = 3;
    // JSON has no number for infinity or NaN, so this member and the next must come out as null to
    // keep the text readable.
    p.last_open_zoom = std::numeric_limits<double>::infinity();
    p.last_open_scroll_x = std::nan("");
    p.last_open_scroll_y = 0.25;
    p.created_at = "2024-05-01T10:00:00+00:00";
    p.updated_at = "2024-05-01T10:00:00.250+00:00";
    const std::string pretty = rec::to_pretty(p);
    EXPECT_EQ(pretty,
              "{\n"
              "  \"version\": 1,\n"
              "  \"id\": \"p1\",\n"
              "  \"title\": \"Quote\\\" back\\\\ tab\\t nl\\n ctl\\u001f \xC3\xBC\",\n"
              "  \"status\": \"hibernating\",\n"
              "  \"yarn\": [\n    \"Merino\"\n  ],\n"
              "  \"needles\": [],\n"
              "  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n"
              "  \"pattern_ids\": [],\n"
              "  \"timer_enabled\": false,\n"
              "  \"last_open_pattern_id\": null,\n"
              "  \"last_open_page\": 3,\n"
              "  \"last_open_zoom\": null,\n"
              "  \"last_open_scroll_x\": null,\n"
              "  \"last_open_scroll_y\": 0.25,\n"
              "  \"created_at\": \"2024-05-01T10:00:00+00:00\",\n"
              "  \"updated_at\": \"2024-05-01T10:00:00.250+00:00\"\n"
              "}");
    // The file form reads back to the same record, and a record read from any
    // spacing, order or extra keys is written in exactly this form again.
    auto back = rec::from_text<Project>(pretty);
    // Stops the test on a failed read, since the lines below dereference back.
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->title, p.title);
    // The infinity does not survive: its null reads as an empty optional. An empty optional is
    // written as null again, so the text below is stable even though the value changed.
    EXPECT_FALSE(back->last_open_zoom);
    EXPECT_EQ(rec::to_pretty(*back), pretty);
}

}  // namespace
}  // namespace tf
