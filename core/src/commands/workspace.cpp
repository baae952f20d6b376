#include "commands/workspace.hpp"

#include "commands/families.hpp"
#include "records/record_file.hpp"
#include "text.hpp"

namespace tf {
namespace {

std::string path_text(const Path& p) { return lossy_utf8(p.native()); }

std::optional<std::string> workspace_path_of(CommandContext& ctx) { return get_workspace_path(ctx.state); }

// No replacement takes anywhere near this long; a temporary file older than
// that was left by one that a crash or a kill cut short.
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);

// The program's own temporary files below dir, of exactly their name form,
// once they are stale; nothing else is touched, and no link is followed.
// Best effort: what cannot be listed or removed stays for the next time.
void remove_stale_temporaries(const Storage& storage, const Path& dir, TimePoint stale_before) {
    auto entries = storage.read_dir(dir);
    if (!entries) return;
    for (const DirEntry& e : *entries) {
        if (e.is_dir) {
            remove_stale_temporaries(storage, e.path, stale_before);
            continue;
        }
        if (!is_temporary_name(e.name)) continue;
        auto changed = storage.modified_time(e.path);
        if (changed && *changed < stale_before) (void)storage.remove_file(e.path);
    }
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
    return rec::store(storage, file, fresh);
}

Result<std::string> choose_workspace(CommandContext& ctx) {
    DialogAnswer picked = ctx.dialogs.pick_folder();
    if (picked.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::cancelled());
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::not_found(picked.message));
    // Prepared through the disk as the person named it; commands then reach
    // it only through the storage the state binds to it.
    const DiskStorage as_named;
    TF_TRY(init_workspace(picked.path, as_named, ctx.clock));
    remove_stale_temporaries(as_named, picked.path, ctx.clock.now() - kStaleTemporaryAge);
    std::string text = path_text(picked.path);
    ctx.state.replace(picked.path);
    return text;
}

Result<WorkspaceSettings> get_workspace_settings(CommandContext& ctx) {
    TF_TRY_ASSIGN(WorkspaceFile file, rec::load<WorkspaceFile>(ctx, paths::workspace_file, rec::IfMissing::Fail));
    return WorkspaceSettings::from_file(file);
}

Status update_workspace_settings(CommandContext& ctx, const WorkspaceSettings& settings) {
    // The stored custom themes stay: they change only through save_custom_themes.
    TF_TRY(rec::modify<WorkspaceFile>(ctx, paths::workspace_file, rec::IfMissing::Fail, [&](WorkspaceFile& file) {
        file.theme = settings.theme;
        file.last_open_project_id = settings.last_open_project_id;
        file.portrait_counters_bottom = settings.portrait_counters_bottom;
        file.stash_weight_unit = settings.stash_weight_unit;
        file.stash_length_unit = settings.stash_length_unit;
    }));
    return {};
}

Status save_custom_themes(CommandContext& ctx, const std::vector<CustomTheme>& themes) {
    TF_TRY(rec::modify<WorkspaceFile>(ctx, paths::workspace_file, rec::IfMissing::Fail,
                                      [&](WorkspaceFile& file) { file.custom_themes = themes; }));
    return {};
}

std::vector<CommandRow> workspace_commands() {
    return {
        sync_command("get_workspace_path", workspace_path_of),
        sync_command("get_workspace_settings", get_workspace_settings),
        sync_command("update_workspace_settings", update_workspace_settings, "settings"),
        sync_command("save_custom_themes", save_custom_themes, "customThemes"),
        async_command("choose_workspace", choose_workspace),
    };
}

}  // namespace tf
