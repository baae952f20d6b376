#pragma once
// Choosing the workspace folder and reading and writing workspace.json.
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "records/workspace.hpp"

namespace tf {

std::optional<std::string> get_workspace_path(const AppState& state);
Result<std::string> choose_workspace(CommandContext& ctx);
// Prepares a chosen folder: projects/, patterns/ and a default workspace.json
// when it has none (an existing one is left unread).
Status init_workspace(const Path& root, const Storage& storage, const Clock& clock);
// Where a temporary left by a replacement cut short is old enough to be
// taken away: no replacement runs for an hour.
TimePoint stale_temporaries_before(const Clock& clock);
// The folders under patterns/ that a pattern import was building, once
// stale: one whose import was cut short before its folder was put in place.
void remove_stale_pattern_builds(const Storage& storage, const Path& root, TimePoint stale_before);
Result<WorkspaceSettings> get_workspace_settings(CommandContext& ctx);
Status update_workspace_settings(CommandContext& ctx, const WorkspaceSettings& settings);
Status save_custom_themes(CommandContext& ctx, const std::vector<CustomTheme>& themes);

}  // namespace tf
