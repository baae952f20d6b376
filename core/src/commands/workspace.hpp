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
Result<WorkspaceSettings> get_workspace_settings(CommandContext& ctx);
Status update_workspace_settings(CommandContext& ctx, const WorkspaceSettings& settings);
Status save_custom_themes(CommandContext& ctx, const std::vector<CustomTheme>& themes);

}  // namespace tf
