/*
 * Pairs JSON keys with members through the fields templates, which hand a visitor a name, a member
 * pointer and, for some keys, a default. WorkspaceFile carries a version and an updated_at beside
 * the settings; WorkspaceSettings::from_file copies everything but those two. Both records hold
 * their themes as CustomTheme, which nests its colours as a record of its own.
 */
#pragma once
// workspace.json: the user's settings and custom colour themes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.hpp"

namespace tf {

struct CustomThemeColors {
    // Plain text, with no check here on its form. All of these share one type, so a key paired
    // with the wrong member below would still compile.
    std::string bg, surface, surface_alt, border, text, text_muted, primary, primary_fg, accent, success,
        warning, danger;

    static constexpr std::string_view record_name = "CustomThemeColors";
    template <class V> static void fields(V& v) {
        v.field("bg", &CustomThemeColors::bg);
        v.field("surface", &CustomThemeColors::surface);
        v.field("surface_alt", &CustomThemeColors::surface_alt);
        v.field("border", &CustomThemeColors::border);
        v.field("text", &CustomThemeColors::text);
        v.field("text_muted", &CustomThemeColors::text_muted);
        v.field("primary", &CustomThemeColors::primary);
        v.field("primary_fg", &CustomThemeColors::primary_fg);
        v.field("accent", &CustomThemeColors::accent);
        v.field("success", &CustomThemeColors::success);
        v.field("warning", &CustomThemeColors::warning);
        v.field("danger", &CustomThemeColors::danger);
    }
};

struct CustomTheme {
    std::string id;
    std::string label;
    CustomThemeColors colors;

    static constexpr std::string_view record_name = "CustomTheme";
    template <class V> static void fields(V& v) {
        v.field("id", &CustomTheme::id);
        v.field("label", &CustomTheme::label);
        v.field("colors", &CustomTheme::colors);
    }
};

struct WorkspaceFile {
    // These initialisers give a file built in code its starting values. For the four members with
    // a default in fields() the same value is written out again there, so change both places
    // together.
    std::uint32_t version = 1;
    std::string theme = "latte";
    std::optional<std::string> last_open_project_id;
    bool portrait_counters_bottom = false;
    std::vector<CustomTheme> custom_themes;
    std::string stash_weight_unit = "g";
    std::string stash_length_unit = "m";
    std::string updated_at;

    static constexpr std::string_view record_name = "WorkspaceFile";
    template <class V> static void fields(V& v) {
        // No default is passed for version, theme, last_open_project_id or updated_at: the
        // initialisers above, such as "latte", are not handed to the visitor.
        v.field("version", &WorkspaceFile::version);
        v.field("theme", &WorkspaceFile::theme);
        v.field("last_open_project_id", &WorkspaceFile::last_open_project_id);
        v.field("portrait_counters_bottom", &WorkspaceFile::portrait_counters_bottom,
                rec::defaults_in_object_to([] { return false; }));
        v.field("custom_themes", &WorkspaceFile::custom_themes,
                rec::defaults_in_object_to([] { return std::vector<CustomTheme>{}; }));
        v.field("stash_weight_unit", &WorkspaceFile::stash_weight_unit,
                rec::defaults_in_object_to([] { return std::string("g"); }));
        v.field("stash_length_unit", &WorkspaceFile::stash_length_unit,
                rec::defaults_in_object_to([] { return std::string("m"); }));
        v.field("updated_at", &WorkspaceFile::updated_at);
    }
};

struct WorkspaceSettings {
    // Has no initialiser, unlike the theme of WorkspaceFile: a default-constructed
    // WorkspaceSettings holds an empty theme until something fills it.
    std::string theme;
    std::optional<std::string> last_open_project_id;
    bool portrait_counters_bottom = false;
    std::vector<CustomTheme> custom_themes;
    std::string stash_weight_unit = "g";
    std::string stash_length_unit = "m";

    static constexpr std::string_view record_name = "WorkspaceSettings";
    template <class V> static void fields(V& v) {
        v.field("theme", &WorkspaceSettings::theme);
        v.field("last_open_project_id", &WorkspaceSettings::last_open_project_id);
        // The default values from here on match those of WorkspaceFile but go through defaults_to
        // instead of defaults_in_object_to, so the two lists are not interchangeable.
        v.field("portrait_counters_bottom", &WorkspaceSettings::portrait_counters_bottom,
                rec::defaults_to([] { return false; }));
        v.field("custom_themes", &WorkspaceSettings::custom_themes,
                rec::defaults_to([] { return std::vector<CustomTheme>{}; }));
        v.field("stash_weight_unit", &WorkspaceSettings::stash_weight_unit,
                rec::defaults_to([] { return std::string("g"); }));
        v.field("stash_length_unit", &WorkspaceSettings::stash_length_unit,
                rec::defaults_to([] { return std::string("m"); }));
    }

    static WorkspaceSettings from_file(const WorkspaceFile& f) {
        // Filled by position, so the order must follow the member declarations above. Both units
        // are strings: swapping them would compile and put "m" into stash_weight_unit.
        return {f.theme, f.last_open_project_id, f.portrait_counters_bottom, f.custom_themes,
                f.stash_weight_unit, f.stash_length_unit};
    }
};

}  // namespace tf
