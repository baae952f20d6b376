#include "commands/workspace.hpp"

#include "commands/families.hpp"
#include "paths.hpp"
#include "records/record_file.hpp"
#include "text.hpp"

namespace tf {
namespace {

std::string path_text(const Path& p) { return lossy_utf8(p.native()); }

std::optional<std::string> workspace_path_of(CommandContext& ctx) { return get_workspace_path(ctx.state); }

// No replacement takes anywhere near this long; a temporary older than that
// was left by one that a crash or a kill cut short.
constexpr auto kStaleTemporaryAge = std::chrono::hours(1);

// A folder the program made for a project, a pattern or a yarn: one whose
// record is there (project.json, meta.json, stash/<id>.json). A NAS's
// @eaDir, a sync service's hidden versions or anything else a person keeps
// there has none, and is never walked. Nor is one whose record cannot be
// looked at: the sweep is best effort, and leaves it for the next time.
bool is_own_subfolder(const Storage& storage, const DirEntry& e, const Path& record) {
    return e.is_dir && !e.name.starts_with('.') && storage.exists(record).value_or(false);
}

bool is_stale(const Storage& storage, const Path& p, TimePoint stale_before) {
    auto changed = storage.modified_time(p);
    return changed && *changed < stale_before;
}

// A name of the temporary form, never a hidden one: a person's own hidden
// files and a sync service's (".x.<hex>.tmp") are theirs, whatever their form.
bool is_stale_temporary(const Storage& storage, const DirEntry& e, TimePoint stale_before) {
    return !e.name.starts_with('.') && is_temporary_name(e.name) && is_stale(storage, e.path, stale_before);
}

// The temporary files in one folder of the layout, of exactly their name
// form and once stale; no folder and no link, and nothing below. The
// listing is handed back for the folders the layout names below this one.
// Best effort: what cannot be listed or removed stays for the next time.
std::vector<DirEntry> sweep_folder(const Storage& storage, const Path& dir, TimePoint stale_before) {
    auto entries = storage.read_dir(dir);
    if (!entries) return {};
    for (const DirEntry& e : *entries)
        if (!e.is_dir && is_stale_temporary(storage, e, stale_before)) (void)storage.remove_file(e.path);
    return std::move(*entries);
}

// The folders of the temporary form in projects/ or patterns/, once stale:
// a project or pattern folder that was being built, or a project folder
// moved aside to be removed, when a kill cut that short. The listing is
// handed back for the folders below; a removed one has no record there.
std::vector<DirEntry> sweep_builds(const Storage& storage, const Path& dir, TimePoint stale_before) {
    auto entries = storage.read_dir(dir);
    if (!entries) return {};
    for (const DirEntry& e : *entries)
        if (e.is_dir && is_stale_temporary(storage, e, stale_before)) (void)storage.remove_dir_all(e.path);
    return std::move(*entries);
}

// The temporary of workspace.json alone: the root is the person's folder,
// and whatever else lies in it is theirs.
void sweep_root(const Storage& storage, const Path& root, TimePoint stale_before) {
    const Path record = paths::workspace_file(root);
    const std::string stem = record.stem().native() + ".";
    auto entries = storage.read_dir(root);
    if (!entries) return;
    for (const DirEntry& e : *entries)
        if (!e.is_dir && e.name.starts_with(stem) && e.name.size() == stem.size() + 20 &&
            is_stale_temporary(storage, e, stale_before))
            (void)storage.remove_file(e.path);
}

// Every folder the layout names, and no other: projects/<id>/ with its
// folder parts, patterns/<id>/ with _cache/, stash/ and stash/<id>/, each
// only where its record shows the program made it, and the folders of
// projects/ and patterns/ that a build or a removal left. No stored name
// takes the temporary form (pattern names are stored under a safe form of
// it, and imports pass such entries over), so only a replacement, a build
// or a removal cut short can have left one there.
void remove_stale_temporaries(const Storage& storage, const Path& root, TimePoint stale_before) {
    sweep_root(storage, root, stale_before);
    for (const DirEntry& project : sweep_builds(storage, paths::projects_dir(root), stale_before)) {
        if (!is_own_subfolder(storage, project, paths::part_in(project.path, paths::kProjectRecord))) continue;
        sweep_folder(storage, project.path, stale_before);
        for (const paths::ProjectPart& part : paths::kProjectParts)
            if (part.kind == paths::ProjectPart::Kind::Folder)
                sweep_folder(storage, paths::part_in(project.path, part), stale_before);
    }
    for (const DirEntry& pattern : sweep_builds(storage, paths::patterns_dir(root), stale_before)) {
        if (!is_own_subfolder(storage, pattern, paths::pattern_meta_in(pattern.path))) continue;
        sweep_folder(storage, pattern.path, stale_before);
        sweep_folder(storage, paths::cache_dir_in(pattern.path), stale_before);
    }
    for (const DirEntry& yarn : sweep_folder(storage, paths::stash_dir(root), stale_before)) {
        auto record = paths::yarn_path(root, yarn.name);
        if (record && is_own_subfolder(storage, yarn, *record)) sweep_folder(storage, yarn.path, stale_before);
    }
}

}  // namespace

void remove_stale_pattern_builds(const Storage& storage, const Path& root, TimePoint stale_before) {
    (void)sweep_builds(storage, paths::patterns_dir(root), stale_before);
}

TimePoint stale_temporaries_before(const Clock& clock) { return clock.now() - kStaleTemporaryAge; }

std::optional<std::string> get_workspace_path(const AppState& state) {
    auto root = state.workspace_root();
    if (!root) return std::nullopt;
    return path_text(*root);
}

Status init_workspace(const Path& root, const Storage& storage, const Clock& clock) {
    TF_TRY(storage.create_dir_all(paths::projects_dir(root)));
    TF_TRY(storage.create_dir_all(paths::patterns_dir(root)));
    const Path file = paths::workspace_file(root);
    TF_TRY_ASSIGN(bool there, storage.exists(file));
    if (there) return {};
    WorkspaceFile fresh;
    fresh.updated_at = now_rfc3339(clock);
    return rec::store(storage, file, fresh);
}

Result<std::string> choose_workspace(CommandContext& ctx) {
    DialogAnswer picked = ctx.dialogs.pick_folder();
    if (picked.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::cancelled());
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::not_found(picked.message));
    // Prepared through the disk as the person named it. Everything after
    // that, the sweep first, goes through the storage bound to it, which
    // follows no link below the root: a linked patterns/ or stash/ is
    // someone else's folder, and nothing in it is ever removed.
    const DiskStorage as_named;
    TF_TRY(init_workspace(picked.path, as_named, ctx.clock));
    std::shared_ptr<const Storage> bound = disk_storage_for(picked.path);
    remove_stale_temporaries(*bound, picked.path, stale_temporaries_before(ctx.clock));
    std::string text = path_text(picked.path);
    ctx.state.replace(picked.path, [bound](const Path&) { return bound; });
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
