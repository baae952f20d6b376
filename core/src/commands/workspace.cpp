#include "commands/workspace.hpp"

#include "paths.hpp"
#include "text.hpp"

namespace tf {
namespace {

std::string path_text(const Path& p) { return lossy_utf8(p.native()); }

Result<WorkspaceFile> read_workspace_file(const Workspace& ws) {
    TF_TRY_ASSIGN(std::string text, ws.storage->read_to_string(paths::workspace_file(ws.root)));
    return rec::from_text<WorkspaceFile>(text);
}

Status write_workspace_file(const Workspace& ws, const WorkspaceFile& file) {
    return ws.storage->write_atomic(paths::workspace_file(ws.root), rec::to_pretty(file));
}

}  // namespace

std::optional<std::string> get_workspace_path(const AppState& state) {
    auto root = state.workspace_root();
    if (!root) return std::nullopt;
    return path_text(*root);
}

Status init_workspace(const Path& root, const Storage& storage, const Clock& clock) {
    TF_TRY(storage.create_dir_all(paths::projects_dir(root)));
    TF_TRY(storage.create_dir_all(paths::patterns_dir(root)));
    const Path file = paths::workspace_file(root);
    if (storage.exists(file)) return {};
    WorkspaceFile fresh;
    fresh.updated_at = now_rfc3339(clock);
    return storage.write_atomic(file, rec::to_pretty(fresh));
}

Result<std::string> choose_workspace(CommandContext& ctx) {
    DialogAnswer picked = ctx.dialogs.pick_folder();
    if (picked.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::cancelled());
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::not_found(picked.message));
    auto storage = std::make_shared<DiskStorage>();
    TF_TRY(init_workspace(picked.path, *storage, ctx.clock));
    std::string text = path_text(picked.path);
    ctx.state.replace(picked.path, std::move(storage));
    return text;
}

Result<WorkspaceSettings> get_workspace_settings(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(WorkspaceFile file, read_workspace_file(ws));
    return WorkspaceSettings::from_file(file);
}

Status update_workspace_settings(CommandContext& ctx, const WorkspaceSettings& settings) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(WorkspaceFile file, read_workspace_file(ws));
    // The stored custom themes stay: they change only through save_custom_themes.
    file.theme = settings.theme;
    file.last_open_project_id = settings.last_open_project_id;
    file.portrait_counters_bottom = settings.portrait_counters_bottom;
    file.stash_weight_unit = settings.stash_weight_unit;
    file.stash_length_unit = settings.stash_length_unit;
    file.updated_at = now_rfc3339(ctx.clock);
    return write_workspace_file(ws, file);
}

Status save_custom_themes(CommandContext& ctx, const std::vector<CustomTheme>& themes) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(WorkspaceFile file, read_workspace_file(ws));
    file.custom_themes = themes;
    file.updated_at = now_rfc3339(ctx.clock);
    return write_workspace_file(ws, file);
}

namespace {

Answer cmd_get_workspace_path(CommandContext& ctx, Args&) {
    return answer(Result<std::optional<std::string>>(get_workspace_path(ctx.state)));
}
Answer cmd_get_workspace_settings(CommandContext& ctx, Args&) { return answer(get_workspace_settings(ctx)); }
Answer cmd_update_workspace_settings(CommandContext& ctx, Args& a) {
    WorkspaceSettings settings;
    if (!a.record("settings", settings)) return a.refusal();
    return answer(update_workspace_settings(ctx, settings));
}
Answer cmd_save_custom_themes(CommandContext& ctx, Args& a) {
    std::vector<CustomTheme> themes;
    if (!a.record("customThemes", themes)) return a.refusal();
    return answer(save_custom_themes(ctx, themes));
}
Answer cmd_choose_workspace(CommandContext& ctx, Args&) { return answer(choose_workspace(ctx)); }

constexpr CommandSpec kCommands[] = {
    {"get_workspace_path", CommandKind::Sync, {}, cmd_get_workspace_path},
    {"get_workspace_settings", CommandKind::Sync, {}, cmd_get_workspace_settings},
    {"update_workspace_settings", CommandKind::Sync, {"settings"}, cmd_update_workspace_settings},
    {"save_custom_themes", CommandKind::Sync, {"customThemes"}, cmd_save_custom_themes},
    {"choose_workspace", CommandKind::Async, {}, cmd_choose_workspace},
};

}  // namespace

std::span<const CommandSpec> workspace_commands() { return kCommands; }

}  // namespace tf
