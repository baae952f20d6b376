#include "commands/projects.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

#include "commands/families.hpp"
#include "commands/slug.hpp"
#include "ordering.hpp"
#include "parallel.hpp"
#include "paths.hpp"
#include "records/counters.hpp"

namespace tf {
namespace {

// Two ids of the same title clash only when eight random hexadecimal digits
// repeat, so a few draws are plenty; running out means something else is
// making these folders.
constexpr int kIdDraws = 8;

Result<Project> read_project(const Storage& storage, const Path& file) {
    TF_TRY_ASSIGN(std::string text, storage.read_to_string(file));
    return json_from_slice_project(text);
}

Status write_project(const Storage& storage, const Path& file, const Project& p) {
    return storage.write_atomic(file, project_pretty_json(p));
}

// Reads, changes and writes back one stored project.
template <class Change>
Status change_project(CommandContext& ctx, std::string_view project_id, Change change) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::project_path(ws.root, project_id));
    TF_TRY_ASSIGN(Project p, read_project(*ws.storage, file));
    change(p);
    p.updated_at = now_rfc3339(ctx.clock);
    return write_project(*ws.storage, file, p);
}

// The project's folders and files, in order, in a folder that did not exist.
Status fill_new_project(const Workspace& ws, const Project& p, const std::string& now) {
    TF_TRY_ASSIGN(Path dir, paths::project_dir(ws.root, p.id));
    TF_TRY_ASSIGN(Path notes, paths::notes_dir(ws.root, p.id));
    TF_TRY_ASSIGN(Path annotations, paths::annotations_dir(ws.root, p.id));
    TF_TRY_ASSIGN(Path project_file, paths::project_path(ws.root, p.id));
    TF_TRY_ASSIGN(Path counters_file, paths::counters_path(ws.root, p.id));
    TF_TRY(ws.storage->create_dir_all(dir));
    TF_TRY(ws.storage->create_dir_all(notes));
    TF_TRY(ws.storage->create_dir_all(annotations));
    TF_TRY(write_project(*ws.storage, project_file, p));
    CounterFile counters;
    counters.updated_at = now;
    return ws.storage->write_atomic(counters_file, rec::to_pretty(counters));
}

}  // namespace

Result<Project> create_project(CommandContext& ctx, std::string_view title,
                               const std::function<std::string()>& uuid) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const std::string now = now_rfc3339(ctx.clock);
    Project p;
    p.title = std::string(title);
    p.created_at = now;
    p.updated_at = now;

    // Never write into an existing folder: that would replace another
    // project's record and counters. A clash draws a new random part.
    std::optional<Path> dir;
    for (int draw = 0; draw < kIdDraws && !dir; ++draw) {
        p.id = project_id_from_title(title, uuid());
        TF_TRY_ASSIGN(Path candidate, paths::project_dir(ws.root, p.id));
        if (!ws.storage->exists(candidate)) dir = std::move(candidate);
    }
    if (!dir) return fail(AppError::io_errno(EEXIST));

    // A project made only in part would list and open with pieces missing,
    // so a failing step takes away what this call made.
    if (auto made = fill_new_project(ws, p, now); !made) {
        if (ws.storage->exists(*dir)) (void)ws.storage->remove_dir_all(*dir);
        return fail(made.error());
    }
    return p;
}

Result<Project> get_project(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::project_path(ws.root, project_id));
    // Any read failure means there is no such project for the interface.
    auto text = ws.storage->read_to_string(file);
    if (!text) return fail(AppError::not_found(std::string(project_id)));
    return json_from_slice_project(*text);
}

Status update_project(CommandContext& ctx, Project project) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::project_path(ws.root, project.id));
    // The reading position belongs to save_pattern_position; the details
    // form sends back whatever position it loaded, which may be stale.
    if (auto stored = read_project(*ws.storage, file)) {
        project.last_open_pattern_id = std::move(stored->last_open_pattern_id);
        project.last_open_page = stored->last_open_page;
        project.last_open_zoom = stored->last_open_zoom;
        project.last_open_scroll_x = stored->last_open_scroll_x;
        project.last_open_scroll_y = stored->last_open_scroll_y;
    }
    project.updated_at = now_rfc3339(ctx.clock);
    return write_project(*ws.storage, file, project);
}

Status touch_project(CommandContext& ctx, std::string_view project_id) {
    return change_project(ctx, project_id, [](Project&) {});
}

Status save_pattern_position(CommandContext& ctx, std::string_view project_id,
                             std::optional<std::string> pattern_id, std::uint32_t page,
                             std::optional<double> zoom, std::optional<double> scroll_x,
                             std::optional<double> scroll_y) {
    // A missing or non-finite value stores no value; scroll positions are
    // fractions of the page, so they are held to 0..1.
    auto finite = [](std::optional<double> v) -> std::optional<double> {
        if (v && std::isfinite(*v)) return v;
        return std::nullopt;
    };
    auto fraction = [&](std::optional<double> v) -> std::optional<double> {
        if (auto f = finite(v)) return std::clamp(*f, 0.0, 1.0);
        return std::nullopt;
    };
    return change_project(ctx, project_id, [&](Project& p) {
        p.last_open_pattern_id = std::move(pattern_id);
        p.last_open_page = page;
        p.last_open_zoom = finite(zoom);
        p.last_open_scroll_x = fraction(scroll_x);
        p.last_open_scroll_y = fraction(scroll_y);
    });
}

Status delete_project(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path dir, paths::project_dir(ws.root, project_id));
    if (!ws.storage->exists(dir)) return fail(AppError::not_found(std::string(project_id)));
    return ws.storage->remove_dir_all(dir);
}

namespace {

// The project files of the folders listed under projects/, in listing order.
// Links are not followed as folders. The entry's own path is used, not its
// name: the name is only the lossy text form, and a project is known by the
// id in its file, whatever its folder is called.
std::vector<Path> listed_project_files(const std::vector<DirEntry>& entries) {
    std::vector<Path> files;
    files.reserve(entries.size());
    for (const DirEntry& e : entries)
        if (e.is_dir) files.push_back(e.path / "project.json");
    return files;
}

}  // namespace

Result<std::vector<ProjectSummary>> list_projects(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    auto entries = ws.storage->read_dir(paths::projects_dir(ws.root));
    if (!entries) return std::vector<ProjectSummary>{};
    const std::vector<Path> files = listed_project_files(*entries);
    // A broken or unreadable project is left out without a message.
    std::vector<ProjectSummary> list =
        parallel_collect(files, [&](const Path& file) -> std::optional<ProjectSummary> {
            auto p = read_project(*ws.storage, file);
            if (!p) return std::nullopt;
            return ProjectSummary::of(std::move(*p));
        });
    sort_by_updated_desc(list);
    return list;
}

Result<std::vector<std::string>> list_all_tags(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const Path projects = paths::projects_dir(ws.root);
    if (!ws.storage->exists(projects)) return std::vector<std::string>{};
    TF_TRY_ASSIGN(std::vector<DirEntry> entries, ws.storage->read_dir(projects));
    std::set<std::string> tags;  // exact bytes: "Wool" and "wool" are two tags
    for (const Path& file : listed_project_files(entries)) {
        auto p = read_project(*ws.storage, file);
        if (!p) continue;
        for (std::string& t : p->tags) tags.insert(std::move(t));
    }
    return sort_tags(std::move(tags));
}

namespace {

Answer cmd_list_projects(CommandContext& ctx, Args&) { return answer(list_projects(ctx)); }

Answer cmd_get_project(CommandContext& ctx, Args& a) {
    std::string id;
    if (!a.string("projectId", id)) return a.refusal();
    return answer(get_project(ctx, id));
}

Answer cmd_create_project(CommandContext& ctx, Args& a) {
    std::string title;
    if (!a.string("title", title)) return a.refusal();
    return answer(create_project(ctx, title));
}

// The "project" argument, read by the same rules as the file.
bool project_argument(Args& a, Project& out) { return a.record("project", out); }

Answer cmd_update_project(CommandContext& ctx, Args& a) {
    Project p;
    if (!project_argument(a, p)) return a.refusal();
    return answer(update_project(ctx, std::move(p)));
}

Answer cmd_delete_project(CommandContext& ctx, Args& a) {
    std::string id;
    if (!a.string("projectId", id)) return a.refusal();
    return answer(delete_project(ctx, id));
}

Answer cmd_list_all_tags(CommandContext& ctx, Args&) { return answer(list_all_tags(ctx)); }

Answer cmd_save_pattern_position(CommandContext& ctx, Args& a) {
    std::string id;
    std::optional<std::string> pattern_id;
    std::uint32_t page = 0;
    std::optional<double> zoom, scroll_x, scroll_y;
    if (!a.string("projectId", id) || !a.opt_string("patternId", pattern_id) || !a.u32("page", page) ||
        !a.opt_f64("zoom", zoom) || !a.opt_f64("scrollX", scroll_x) || !a.opt_f64("scrollY", scroll_y))
        return a.refusal();
    return answer(save_pattern_position(ctx, id, std::move(pattern_id), page, zoom, scroll_x, scroll_y));
}

Answer cmd_touch_project(CommandContext& ctx, Args& a) {
    std::string id;
    if (!a.string("projectId", id)) return a.refusal();
    return answer(touch_project(ctx, id));
}

constexpr CommandSpec kCommands[] = {
    {"list_projects", CommandKind::Sync, {}, cmd_list_projects},
    {"get_project", CommandKind::Sync, {"projectId"}, cmd_get_project},
    {"create_project", CommandKind::Sync, {"title"}, cmd_create_project},
    {"update_project", CommandKind::Sync, {"project"}, cmd_update_project},
    {"delete_project", CommandKind::Sync, {"projectId"}, cmd_delete_project},
    {"list_all_tags", CommandKind::Sync, {}, cmd_list_all_tags},
    {"save_pattern_position", CommandKind::Sync,
     {"projectId", "patternId", "page", "zoom", "scrollX", "scrollY"}, cmd_save_pattern_position},
    {"touch_project", CommandKind::Sync, {"projectId"}, cmd_touch_project},
};

}  // namespace

std::span<const CommandSpec> projects_commands() { return kCommands; }

}  // namespace tf
