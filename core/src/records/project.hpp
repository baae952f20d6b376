#pragma once
// project.json: one project's record, and the short form the project list
// carries.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

enum class ProjectStatus { Active, Hibernating, Complete };

std::string_view status_text(ProjectStatus s);

// A status is its text ("active", "hibernating", "complete"), or an object
// whose one key is that text and whose value is null (the way an externally
// tagged enum is sometimes written). Found by ADL from the record readers.
rec::ReadStatus read_value(const json::Value& v, ProjectStatus& out);
void write_value(json::Writer& w, ProjectStatus s);

// yarn and needles: a list of texts, or one text standing for a list of one
// entry (the empty text for the empty list), so files written when these
// were a single text field still read.
rec::ReadStatus json_value_string_or_list(const json::Value& v, std::vector<std::string>& out);

struct Project {
    std::uint32_t version = 1;
    std::string id;
    std::string title;
    ProjectStatus status = ProjectStatus::Active;
    std::vector<std::string> yarn;
    std::vector<std::string> needles;
    std::vector<std::string> tags;
    std::vector<std::string> pattern_ids;
    bool timer_enabled = false;
    // The reading position: where the pattern view was when last saved.
    std::optional<std::string> last_open_pattern_id;
    std::optional<std::uint32_t> last_open_page;
    std::optional<double> last_open_zoom;
    std::optional<double> last_open_scroll_x;
    std::optional<double> last_open_scroll_y;
    std::string created_at;
    std::string updated_at;

    static constexpr std::string_view record_name = "Project";
    template <class V> static void fields(V& v) {
        v.field("version", &Project::version);
        v.field("id", &Project::id);
        v.field("title", &Project::title);
        v.field("status", &Project::status);
        v.field("yarn", &Project::yarn, rec::read_with(json_value_string_or_list));
        v.field("needles", &Project::needles, rec::read_with(json_value_string_or_list));
        v.field("tags", &Project::tags);
        v.field("pattern_ids", &Project::pattern_ids);
        v.field("timer_enabled", &Project::timer_enabled);
        v.field("last_open_pattern_id", &Project::last_open_pattern_id);
        v.field("last_open_page", &Project::last_open_page);
        v.field("last_open_zoom", &Project::last_open_zoom);
        v.field("last_open_scroll_x", &Project::last_open_scroll_x);
        v.field("last_open_scroll_y", &Project::last_open_scroll_y);
        v.field("created_at", &Project::created_at);
        v.field("updated_at", &Project::updated_at);
    }
};

struct ProjectSummary {
    std::string id;
    std::string title;
    ProjectStatus status = ProjectStatus::Active;
    std::vector<std::string> tags;
    std::string updated_at;

    static constexpr std::string_view record_name = "ProjectSummary";
    template <class V> static void fields(V& v) {
        v.field("id", &ProjectSummary::id);
        v.field("title", &ProjectSummary::title);
        v.field("status", &ProjectSummary::status);
        v.field("tags", &ProjectSummary::tags);
        v.field("updated_at", &ProjectSummary::updated_at);
    }

    static ProjectSummary of(Project p) {
        return {std::move(p.id), std::move(p.title), p.status, std::move(p.tags), std::move(p.updated_at)};
    }
};

}  // namespace tf
