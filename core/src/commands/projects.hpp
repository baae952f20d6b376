#pragma once
// Projects: creating, reading, changing, touching, deleting and listing
// project folders, and the tags used across them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "records/project.hpp"

namespace tf {

// Makes projects/<id> with notes/ and annotations/, project.json and the
// first counters.json. uuid gives the id's random part (new_uuid_v4 unless a
// test scripts it); an id whose folder already exists is drawn again.
Result<Project> create_project(CommandContext& ctx, std::string_view title,
                               const std::function<std::string()>& uuid = new_uuid_v4);
Result<Project> get_project(CommandContext& ctx, std::string_view project_id);
Status update_project(CommandContext& ctx, Project project);
Status touch_project(CommandContext& ctx, std::string_view project_id);
Status save_pattern_position(CommandContext& ctx, std::string_view project_id,
                             std::optional<std::string> pattern_id, std::uint32_t page,
                             std::optional<double> zoom, std::optional<double> scroll_x,
                             std::optional<double> scroll_y);
Status delete_project(CommandContext& ctx, std::string_view project_id);
Result<std::vector<ProjectSummary>> list_projects(CommandContext& ctx);
Result<std::vector<std::string>> list_all_tags(CommandContext& ctx);

}  // namespace tf
