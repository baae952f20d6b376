// The stash's records: what a yarn file reads to, what it is written as,
// the legacy project link, and the containers file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "records/stash.hpp"

namespace tf {
namespace {

using ::testing::StartsWith;

// The eleven keys that have no default, in file order.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"version", "1"},       {"id", "\"y1\""},    {"brand", "\"B\""},       {"name", "\"N\""},
    {"colorway", "\"C\""}, {"fiber", "\"wool\""}, {"weight", "\"dk\""},     {"notes", "\"\""},
    {"has_photo", "false"}, {"created_at", "\"c\""}, {"updated_at", "\"u\""},
};

// A yarn file with the required keys, some replaced by `change`, and the
// other members of `change` after them.
std::string yarn_with(const std::vector<std::pair<std::string, std::string>>& change = {}) {
    std::string s = "{";
    auto member = [&](const std::string& k, const std::string& v) {
        // A size of 1 means only the opening brace is there, so the first member gets no comma
        // before it.
        s += (s.size() > 1 ? ",\"" : "\"") + k + "\":" + v;
    };
    auto changed = [&](const std::string& k) {
        // Gives the first entry of `change` with that key, or end() when the key keeps its usual
        // value.
        return std::find_if(change.begin(), change.end(), [&](const auto& m) { return m.first == k; });
    };
    for (const auto& [k, v] : kRequired) member(k, changed(k) != change.end() ? changed(k)->second : v);
    // A key outside the required ones goes at the end, in the order given. Changing brand and
    // used_up, for example, puts the new brand in its usual place and adds used_up after
    // updated_at.
    for (const auto& [k, v] : change)
        if (std::none_of(kRequired.begin(), kRequired.end(), [&](const auto& m) { return m.first == k; }))
            member(k, v);
    return s + "}";
}

// "ok:<stored record, compact>" or the error text.
std::string read_yarn(const std::string& text) {
    // Success and failure both come back as one string, so a test can compare either with a single
    // expected text. The "ok:" prefix keeps a stored record from being taken for an error.
    auto y = rec::from_text<StashYarnFile>(text);
    return y ? "ok:" + rec::to_compact(*y) : y.error().text();
}

// Eleven keys go in and nineteen come out. Of the eight that were left out, the six nullable ones
// are written as null, project_ids as an empty list and used_up as false. None is dropped from the
// written file.
TEST(StashYarnRecord, MinimalFileReadsWithDefaultsAndIsWrittenWithAllKeys) {
    auto y = rec::from_text<StashYarnFile>(yarn_with());
    ASSERT_TRUE(y) << y.error().text();
    EXPECT_EQ(rec::to_pretty(*y),
              "{\n"
              "  \"version\": 1,\n"
              "  \"id\": \"y1\",\n"
              "  \"brand\": \"B\",\n"
              "  \"name\": \"N\",\n"
              "  \"colorway\": \"C\",\n"
              "  \"color_hex\": null,\n"
              "  \"fiber\": \"wool\",\n"
              "  \"weight\": \"dk\",\n"
              "  \"skein_weight_g\": null,\n"
              "  \"skein_length_m\": null,\n"
              "  \"owned_weight_g\": null,\n"
              "  \"owned_length_m\": null,\n"
              "  \"container_id\": null,\n"
              "  \"project_ids\": [],\n"
              "  \"notes\": \"\",\n"
              "  \"has_photo\": false,\n"
              "  \"used_up\": false,\n"
              "  \"created_at\": \"c\",\n"
              "  \"updated_at\": \"u\"\n"
              "}");

    // A list with entries is spread over one line per entry, while the empty one above stays on
    // one line. A whole number such as 50 is written as 50.0.
    y->project_ids = {"p1", "p2"};
    y->skein_weight_g = 50;
    const std::string pretty = rec::to_pretty(*y);
    EXPECT_NE(pretty.find("  \"skein_weight_g\": 50.0,\n"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("  \"project_ids\": [\n    \"p1\",\n    \"p2\"\n  ],\n"), std::string::npos) << pretty;
}

TEST(StashYarnRecord, ReadsByTheFieldRules) {
    const std::string err = "JSON error: ";
    struct Case { std::string key, value, expected; };
    // Each case spoils a single member of an otherwise valid file, so the error can only come from
    // that member. Leaving out project_ids or used_up gives the default, but an explicit null is
    // refused. The version must be written as an integer, so even 1.0 fails, and 4294967296 is one
    // past the largest u32.
    const Case cases[] = {
        {"project_ids", "null", err + "invalid type: null, expected a sequence"},
        {"used_up", "null", err + "invalid type: null, expected a boolean"},
        {"project_ids", R"(["a",1])", err + "invalid type: integer `1`, expected a string"},
        {"version", "-1", err + "invalid value: integer `-1`, expected u32"},
        {"version", "1.5", err + "invalid type: floating point `1.5`, expected u32"},
        {"version", "1.0", err + "invalid type: floating point `1.0`, expected u32"},
        {"version", "4294967296", err + "invalid value: integer `4294967296`, expected u32"},
        {"brand", "null", err + "invalid type: null, expected a string"},
        {"has_photo", "0", err + "invalid type: integer `0`, expected a boolean"},
    };
    for (const auto& c : cases) {
        const std::string text = yarn_with({{c.key, c.value}});
        // Only the start is compared, so a case passes whatever follows the listed reason.
        EXPECT_THAT(read_yarn(text), StartsWith(c.expected)) << text;
    }

    // null in an optional field, whole numbers, negatives, another version,
    // unknown keys of any shape, keys in any order
    const std::string ok = read_yarn(
        R"({"updated_at":"u","created_at":"c","has_photo":true,"notes":"n","weight":"w","fiber":"f","colorway":"",)"
        R"("name":"","brand":"","id":"y2","version":7,"color_hex":null,"skein_weight_g":50,"owned_length_m":-3.25,)"
        R"("extra":{"deep":[1,{"x":null}]},"used_up":true,"project_ids":["p1","p1",""]})");
    EXPECT_EQ(ok,
              R"(ok:{"version":7,"id":"y2","brand":"","name":"","colorway":"","color_hex":null,"fiber":"f",)"
              R"("weight":"w","skein_weight_g":50.0,"skein_length_m":null,"owned_weight_g":null,"owned_length_m":-3.25,)"
              R"("container_id":null,"project_ids":["p1","p1",""],"notes":"n","has_photo":true,"used_up":true,)"
              R"("created_at":"c","updated_at":"u"})");
}

// The old single link is added at the end of the list unless an equal entry is already there. The
// comparison is exact: with p1 and p2 listed, p1 adds nothing but P1 does. An empty string counts
// as a link, while null or a missing key does not. Repeats already in the list stay, as p1, p1
// shows.
TEST(StashYarnRecord, LegacyProjectLinkJoinsTheListAndIsNeverWritten) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    struct Case { Members members; std::vector<std::string> effective; };
    const Case cases[] = {
        {{{"project_ids", R"(["p1","p2"])"}, {"project_id", R"("p3")"}}, {"p1", "p2", "p3"}},
        {{{"project_ids", R"(["p1","p2"])"}, {"project_id", R"("p1")"}}, {"p1", "p2"}},
        {{{"project_ids", R"(["p1","p2"])"}, {"project_id", R"("P1")"}}, {"p1", "p2", "P1"}},
        {{{"project_ids", R"(["p1","p2"])"}, {"project_id", R"("")"}}, {"p1", "p2", ""}},
        {{{"project_ids", R"(["","p2"])"}, {"project_id", R"("")"}}, {"", "p2"}},
        {{{"project_id", R"("p3")"}}, {"p3"}},
        {{{"project_ids", R"(["p1","p1"])"}}, {"p1", "p1"}},
        {{{"project_ids", R"(["p1"])"}, {"project_id", "null"}}, {"p1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(yarn_with(c.members));
        auto stored = rec::from_text<StashYarnFile>(yarn_with(c.members));
        ASSERT_TRUE(stored) << stored.error().text();
        // The helper, the full form and the summary must all give the same list, or a yarn would
        // show different projects depending on where it is read.
        EXPECT_EQ(merged_project_ids(stored->project_ids, stored->project_id), c.effective);
        EXPECT_EQ(StashYarn::of(*stored).project_ids, c.effective);
        EXPECT_EQ(StashYarnSummary::of(*stored).project_ids, c.effective);

        // the rewrite in place keeps the version and stores the effective list
        StashYarnFile rewritten = *stored;
        // The files read here have version 1, so 7 is set to show that folding leaves the version
        // alone. With 1, a reset to 1 would go unnoticed.
        rewritten.version = 7;
        rewritten.fold_legacy_link();
        const std::string text = rec::to_pretty(rewritten);
        // The closing quote in the search text matters: without it, the project_ids key would
        // match too.
        EXPECT_EQ(text.find("project_id\""), std::string::npos) << text;
        auto again = rec::from_text<StashYarnFile>(text);
        ASSERT_TRUE(again);
        // Reading the text back shows that the link's project now stands in the list itself, so
        // dropping the old key loses nothing.
        EXPECT_EQ(again->project_ids, c.effective);
        EXPECT_EQ(again->version, 7u);

        // what the interface sends back is stored as version 1, without the link
        const StashYarnFile from_interface = StashYarnFile::of(StashYarn::of(*stored));
        EXPECT_EQ(from_interface.version, 1u);
        EXPECT_FALSE(from_interface.project_id);
    }
}

TEST(StashYarnRecord, ExchangedFormsRequireWhatTheStoredFormDefaults) {
    // Twelve members are given. The other six may be null and can be left out, and they come back
    // as null in the output below.
    const std::string all18 =
        R"("id":"y","brand":"b","name":"n","colorway":"c","fiber":"f","weight":"w","project_ids":[],"notes":"",)"
        R"("has_photo":false,"used_up":false,"created_at":"c","updated_at":"u")";
    // Here version and project_id are just unknown keys. They are ignored, and the link is not
    // merged, so project_ids stays empty.
    auto yarn = rec::from_value<StashYarn>(*json::parse("{" + all18 + R"(,"version":3,"project_id":"p"})"));
    ASSERT_TRUE(yarn);
    EXPECT_EQ(rec::to_compact(*yarn),
              R"({"id":"y","brand":"b","name":"n","colorway":"c","color_hex":null,"fiber":"f","weight":"w",)"
              R"("skein_weight_g":null,"skein_length_m":null,"owned_weight_g":null,"owned_length_m":null,)"
              R"("container_id":null,"project_ids":[],"notes":"","has_photo":false,"used_up":false,)"
              R"("created_at":"c","updated_at":"u"})");
    for (const std::string key : {"used_up", "project_ids"}) {
        std::string without = "{" + all18 + "}";
        const auto at = without.find("\"" + key + "\"");
        // Cuts from the key's opening quote through the next comma; for used_up that is the 16
        // characters of "used_up":false, with its comma. This works only because neither value
        // contains a comma and neither member is the last one.
        without.erase(at, without.find(',', at) - at + 1);
        auto refused = rec::from_value<StashYarn>(*json::parse(without));
        ASSERT_FALSE(refused) << key;
        EXPECT_EQ(refused.error().message, "missing field `" + key + "`");
    }

    const std::string new14 = R"("brand":"b","name":"n","colorway":"c","fiber":"f","weight":"w","notes":"")";
    // Each text holds one of the two members and lacks the other, so both must be present for a
    // new yarn to be accepted.
    for (const std::string more : {R"(,"used_up":false)", R"(,"project_ids":[])"})
        EXPECT_FALSE(rec::from_value<NewStashYarn>(*json::parse("{" + new14 + more + "}"))) << more;
    // A null colour reads as no value, the whole number 100 as 100.0, and the unknown id does not
    // get in the way.
    auto made = rec::from_value<NewStashYarn>(*json::parse(
        "{" + new14 + R"(,"used_up":true,"project_ids":["p"],"color_hex":null,"owned_weight_g":100,"id":"x"})"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->owned_weight_g, 100.0);
    EXPECT_FALSE(made->color_hex);
}

TEST(ContainerRecord, EveryFieldRequiredAndPositionsWrittenAsFloats) {
    // The box is listed twice to show that equal ids are kept as they are, with no merging or
    // refusal. Its extra x and the file's extra "more" are dropped on writing, and canvas_x goes
    // from 272 to 272.0.
    const std::string box = R"({"id":"c1","name":"Box","color_hex":"","shape":"box","canvas_x":272,"canvas_y":40.5,"x":1})";
    auto file = rec::from_text<ContainerFile>(R"({"version":7,"containers":[)" + box + "," + box +
                                              R"(],"updated_at":"","more":[]})");
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(rec::to_compact(*file),
              R"({"version":7,"containers":[{"id":"c1","name":"Box","color_hex":"","shape":"box","canvas_x":272.0,)"
              R"("canvas_y":40.5},{"id":"c1","name":"Box","color_hex":"","shape":"box","canvas_x":272.0,)"
              R"("canvas_y":40.5}],"updated_at":""})");
    file->containers.resize(1);
    EXPECT_EQ(rec::to_pretty(*file),
              "{\n  \"version\": 7,\n  \"containers\": [\n    {\n      \"id\": \"c1\",\n      \"name\": \"Box\",\n"
              "      \"color_hex\": \"\",\n      \"shape\": \"box\",\n      \"canvas_x\": 272.0,\n"
              "      \"canvas_y\": 40.5\n    }\n  ],\n  \"updated_at\": \"\"\n}");
    file->containers.clear();
    EXPECT_EQ(rec::to_pretty(*file), "{\n  \"version\": 7,\n  \"containers\": [],\n  \"updated_at\": \"\"\n}");

    const std::string err = "JSON error: ";
    struct Case { std::string text; std::string expected; };
    // Unlike a yarn's colour, a container's color_hex may be neither missing nor null, though an
    // empty string is accepted above. An error inside a container reads the same as one at the top
    // level. For text that is not JSON, only the prefix is checked.
    const Case cases[] = {
        {R"({"version":1,"containers":[{"id":"c","name":"n","shape":"box","canvas_x":0,"canvas_y":0}],"updated_at":""})",
         err + "missing field `color_hex`"},
        {R"({"version":1,"containers":[{"id":"c","name":"n","color_hex":null,"shape":"box","canvas_x":0,"canvas_y":0}],"updated_at":""})",
         err + "invalid type: null, expected a string"},
        {R"({"version":1,"containers":[],"updated_at":null})", err + "invalid type: null, expected a string"},
        {R"({"version":1,"updated_at":""})", err + "missing field `containers`"},
        {R"({"version":1.0,"containers":[],"updated_at":""})", err + "invalid type: floating point `1.0`, expected u32"},
        {"not json", err},
    };
    for (const auto& c : cases) {
        auto r = rec::from_text<ContainerFile>(c.text);
        // A file that reads without error gives "ok", which begins with none of the expected
        // texts, so a wrongly accepted file fails the case.
        EXPECT_THAT(r ? std::string("ok") : r.error().text(), StartsWith(c.expected)) << c.text;
    }
}

}  // namespace
}  // namespace tf
