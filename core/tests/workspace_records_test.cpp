/*
 * Checks how workspace records are read from JSON and written back, comparing exact texts wherever
 * wording, columns or key order matter. Text goes through `rec::from_text` as a file would, or
 * through `Args` as a command payload would. The result is then either an error text or a record
 * that is inspected or serialised again. The two routes differ on purpose: a repeated key is
 * refused in a file but resolved in an argument, and their messages for over-long arrays are
 * worded differently.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "args.hpp"
#include "records/workspace.hpp"

namespace tf {
namespace {

// The order matters to CustomThemeRecord, which cuts this text at `,"danger"`. That key must stay
// last and keep its comma directly in front, with no space.
const std::string kColors =
    R"({"bg":"#1","surface":"#2","surface_alt":"#3","border":"#4","text":"#5","text_muted":"#6",)"
    R"("primary":"#7","primary_fg":"#8","accent":"#9","success":"#a","warning":"#b","danger":"#c"})";

// The added brace shifts the members by one, which the expected columns count in. In
// `{"version":4294967296` the brace and key take 11 characters and the ten digits end at column
// 21.
std::string file_with(const std::string& members) {
    return "{" + members + "}";
}

// Success becomes the word "read", so one string per table row can hold either outcome.
std::string read_error(const std::string& text) {
    auto r = rec::from_text<WorkspaceFile>(text);
    return r ? "read" : r.error().text();
}

TEST(WorkspaceFileRecord, ReadingRules) {
    // The three members without which a file is refused. They take 44 characters, so the closed
    // object is 46 long, and in the row with ` {}` after it the stray brace stands at column 48.
    const std::string base = R"("version":1,"theme":"latte","updated_at":"t")";
    struct Case { std::string text, expected; };
    // 4294967295 is the largest 32-bit unsigned value, so the next integer must fail. 1.0 fails as
    // well, because the type of the number counts and not its value. Unknown members are passed
    // over however deep they nest. The array form needs its 8 elements, although the object form
    // may leave out those that have defaults.
    const Case cases[] = {
        {file_with(base), "read"},
        {file_with(R"("version":4294967295,"theme":"x","updated_at":"t")"), "read"},
        {file_with(R"("version":4294967296,"theme":"x","updated_at":"t")"),
         "JSON error: invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {file_with(R"("version":-1,"theme":"x","updated_at":"t")"),
         "JSON error: invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {file_with(R"("version":1.5,"theme":"x","updated_at":"t")"),
         "JSON error: invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
        {file_with(R"("version":1.0,"theme":"x","updated_at":"t")"),
         "JSON error: invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
        {"{}", "JSON error: missing field `version` at line 1 column 2"},
        {file_with(R"("version":1)"), "JSON error: missing field `theme` at line 1 column 13"},
        {file_with(R"("version":1,"theme":"x")"), "JSON error: missing field `updated_at` at line 1 column 25"},
        {file_with(base + R"(,"theme":"y")"), "JSON error: duplicate field `theme` at line 1 column 57"},
        {file_with(R"("version":1,"theme":null,"updated_at":"t")"),
         "JSON error: invalid type: null, expected a string at line 1 column 25"},
        {file_with(base + R"(,"custom_themes":null)"),
         "JSON error: invalid type: null, expected a sequence at line 1 column 66"},
        {file_with(base + R"(,"last_open_project_id":null,"extra":{"deep":[1,{"x":[]}]})"), "read"},
        {file_with(base) + " \r\n\t", "read"},
        {file_with(base) + " {}", "JSON error: trailing characters at line 1 column 48"},
        {"\xEF\xBB\xBF" + file_with(base), "JSON error: expected value at line 1 column 1"},
        {R"([1,"latte",null,false,[],"g","m","t"])", "read"},
        {R"([1,"latte",null,false,[],"g","m"])",
         "JSON error: invalid length 7, expected struct WorkspaceFile with 8 elements at line 1 column 33"},
        {file_with(base + R"(,"custom_themes":[{"id":"a","label":"A","colors":{"bg":"#1"}}])"),
         "JSON error: missing field `surface` at line 1 column 105"},
        {"\"text\"", "JSON error: invalid type: string \"text\", expected struct WorkspaceFile at line 1 column 6"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // input tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.expected) << c.text;
}

TEST(WorkspaceFileRecord, DefaultsApplyAndFileFormHasEveryKey) {
    // The keys are out of order and `x` is unknown. The written form below must restore the
    // record's own order and drop `x`.
    auto f = rec::from_text<WorkspaceFile>(R"({"updated_at":"t","theme":"night","version":7,"x":1})");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->last_open_project_id);
    EXPECT_FALSE(f->portrait_counters_bottom);
    EXPECT_EQ(f->stash_weight_unit, "g");
    EXPECT_EQ(f->stash_length_unit, "m");
    // Defaults are written out too, including the null project id and the empty theme list, so a
    // saved file shows the complete set of keys.
    EXPECT_EQ(rec::to_pretty(*f),
              "{\n  \"version\": 7,\n  \"theme\": \"night\",\n  \"last_open_project_id\": null,\n"
              "  \"portrait_counters_bottom\": false,\n  \"custom_themes\": [],\n"
              "  \"stash_weight_unit\": \"g\",\n  \"stash_length_unit\": \"m\",\n  \"updated_at\": \"t\"\n}");
}

TEST(CustomThemeRecord, ReadingRulesInFiles) {
    // Gives the error text, or the themes written back as compact JSON, so one call checks reading
    // and writing together. The return type is deduced, so both returns must have the same type.
    auto read_theme = [](const std::string& theme) {
        auto r = rec::from_text<WorkspaceFile>(
            R"({"version":1,"theme":"x","updated_at":"t","custom_themes":[)" + theme + "]}");
        if (!r) return r.error().text();
        return rec::to_compact(r->custom_themes);
    };
    // Cuts from the comma before `"danger"` to the end, which also removes the closing brace, so
    // one is put back.
    const std::string colors_no_danger = kColors.substr(0, kColors.find(",\"danger\"")) + "}";
    std::string no_bg_no_danger = colors_no_danger;
    // The four characters replaced are the key with its quotes. `Bg` must count as an unknown key,
    // which shows that names are matched by case.
    no_bg_no_danger.replace(no_bg_no_danger.find("\"bg\""), 4, "\"Bg\"");
    EXPECT_THAT(read_theme(R"({"id":"c","label":"L","colors":)" + colors_no_danger + "}"),
                ::testing::HasSubstr("missing field `danger`"));
    // Both `bg` and `danger` are absent here, and the one declared first must be named.
    EXPECT_THAT(read_theme(R"({"id":"c","label":"L","colors":)" + no_bg_no_danger + "}"),
                ::testing::HasSubstr("missing field `bg`"));
    EXPECT_THAT(read_theme(R"({"id":"c","id":"d","label":"L","colors":)" + kColors + "}"),
                ::testing::HasSubstr("duplicate field `id`"));
    EXPECT_THAT(read_theme(R"({"id":"c","label":"L","colors":["a","b","c","d","e","f","g","h","i","j","k"]})"),
                ::testing::HasSubstr("invalid length 11, expected struct CustomThemeColors with 12 elements"));
    EXPECT_THAT(read_theme(R"({"id":"c","label":"L","colors":["a","b","c","d","e","f","g","h","i","j","k","l","m"]})"),
                ::testing::HasSubstr("invalid length 13"));
    // The null is reported as a wrong type before the eleven absent colours are noticed. One
    // literal is made a `std::string` because two literals can't be added.
    EXPECT_THAT(read_theme(R"({"id":"c","label":"L","colors":)" + std::string(R"({"bg":null})") + "}"),
                ::testing::HasSubstr("invalid type: null, expected a string"));
    // Array forms are read and written back as objects; texts come back unchanged.
    EXPECT_EQ(read_theme(R"(["c","q\"\\\n\u00e9",["","b","c","d","e","f","g","h","i","j","k","not a colour"]])"),
              R"([{"id":"c","label":"q\"\\\né","colors":{"bg":"","surface":"b","surface_alt":"c","border":"d",)"
              R"("text":"e","text_muted":"f","primary":"g","primary_fg":"h","accent":"i","success":"j",)"
              R"("warning":"k","danger":"not a colour"}}])");
}

TEST(CustomThemeRecord, ArgumentKeepsLastOfRepeatedKeys) {
    // The same doubled `id` that a file refuses is accepted in an argument, and the later value,
    // "d", wins.
    Args a("save_custom_themes",
           Payload(R"({"customThemes":[{"id":"c","id":"d","label":"L","colors":)" + kColors + "}]}"));
    auto themes = a.read<std::vector<CustomTheme>>("customThemes");
    ASSERT_TRUE(themes) << themes.error().text();
    ASSERT_EQ(themes->size(), 1u);
    EXPECT_EQ((*themes)[0].id, "d");
}

// Settings have six members, without the file's `version` and `updated_at`. Failures carry the
// argument and command names in front of the reader's own message.
TEST(WorkspaceSettingsRecord, ArgumentForms) {
    auto read = [](const std::string& payload) {
        Args a("update_workspace_settings", Payload(payload));
        auto s = a.read<WorkspaceSettings>("settings");
        if (!s) return s.error().text();
        return rec::to_compact(*s);
    };
    EXPECT_EQ(read(R"({"settings":{"theme":"night"}})"),
              R"({"theme":"night","last_open_project_id":null,"portrait_counters_bottom":false,"custom_themes":[],)"
              R"("stash_weight_unit":"g","stash_length_unit":"m"})");
    EXPECT_EQ(read(R"({"settings":["night","p1"]})"),
              R"({"theme":"night","last_open_project_id":"p1","portrait_counters_bottom":false,"custom_themes":[],)"
              R"("stash_weight_unit":"g","stash_length_unit":"m"})");
    // A lone `theme` is enough in an object but not in an array: the second position has to be
    // there, if only as null, while positions three to six may fall back to defaults, as the
    // two-element array above shows.
    EXPECT_EQ(read(R"({"settings":["night"]})"),
              "invalid args `settings` for command `update_workspace_settings`: invalid length 1, expected struct "
              "WorkspaceSettings with 6 elements");
    EXPECT_EQ(read(R"({"settings":{"portrait_counters_bottom":true}})"),
              "invalid args `settings` for command `update_workspace_settings`: missing field `theme`");
    EXPECT_EQ(read(R"({"settings":["a",null,false,[],"g","m","extra"]})"),
              "invalid args `settings` for command `update_workspace_settings`: invalid length 7, expected fewer "
              "elements in array");
}

}  // namespace
}  // namespace tf
