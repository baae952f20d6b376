/*
 * Turns a project's status into JSON and back, and reads the lists that may also come as one text.
 * Both forms of a status end in one lookup against the table below, which writing indexes as well.
 * A failed read leaves the output status as it was.
 */
#include "records/project.hpp"

#include <array>

namespace tf {
namespace {

// Indexed by the enum's numeric value in both directions, so the order must match ProjectStatus:
// index 2 is both "complete" and Complete.
constexpr std::array<std::string_view, 3> kStatusTexts = {"active", "hibernating", "complete"};

rec::ReadStatus status_from_text(const json::Value& where, const std::string& text, ProjectStatus& out) {
    for (std::size_t k = 0; k < kStatusTexts.size(); ++k) {
        if (text == kStatusTexts[k]) {
            out = static_cast<ProjectStatus>(k);
            return {};
        }
    }
    // The names are spelled out again here, so a new status needs adding to this text too.
    return std::unexpected(
        rec::ReadError{unknown_variant_reason(text, "`active`, `hibernating`, `complete`"), where.end});
}

}  // namespace

std::string_view status_text(ProjectStatus s) { return kStatusTexts[static_cast<std::size_t>(s)]; }

rec::ReadStatus read_value(const json::Value& v, ProjectStatus& out) {
    if (v.is_string()) return status_from_text(v, v.as_string(), out);
    if (v.is_object()) {
        const json::Object& members = v.as_object();
        // Checked before front(), which an empty object does not have.
        if (members.size() != 1)
            return std::unexpected(rec::invalid_length(members.size(), "map with a single key", v.end));
        const auto& [key, value] = members.front();
        if (!value.is_null()) return std::unexpected(rec::invalid_type(value, "unit variant"));
        return status_from_text(v, key, out);
    }
    return std::unexpected(rec::invalid_type(v, "enum ProjectStatus"));
}

void write_value(json::Writer& w, ProjectStatus s) { w.string(status_text(s)); }

rec::ReadStatus json_value_string_or_list(const json::Value& v, std::vector<std::string>& out) {
    if (v.is_string()) {
        if (v.as_string().empty()) out.clear();
        else out = {v.as_string()};
        return {};
    }
    if (v.is_array()) return rec::read_value(v, out);
    return std::unexpected(rec::invalid_type(v, "string or array of strings"));
}

}  // namespace tf
