#include "commands/projects.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

#include "commands/families.hpp"
#include "commands/slug.hpp"
#include "ordering.hpp"
#include "paths.hpp"
#include "records/counters.hpp"
#include "records/listing.hpp"
#include "records/record_file.hpp"

namespace tf {
namespace {

// Two ids of the same title clash only when eight random hexadecimal digits
// repeat, so a few draws are plenty; running out means something else is
// making these folders.
constexpr int kIdDraws = 8;

auto project_file(std::string_view project_id) { return rec::at(paths::part_path, project_id, paths::kProjectRecord); }

// Reads, changes, stamps and writes back one stored project.
template <class Change>
Status change_project(CommandContext& ctx, std::string_view project_id, Change&& change) {
    TF_TRY(rec::modify<Project>(ctx, project_file(project_id), rec::IfMissing::Fail, change));
    return {};
}

// The project's folders and files, in a folder of its own that did not
// exist. project.json comes last, so that the folder holds a whole project
// once it has its record.
Status fill_new_project(const Storage& storage, const Path& dir, const Project& p, const std::string& now) {
    TF_TRY(storage.create_dir_all(dir));
    TF_TRY(storage.create_dir_all(paths::part_in(dir, paths::kNotesPart)));
    TF_TRY(storage.create_dir_all(paths::part_in(dir, paths::kAnnotationsPart)));
    CounterFile counters;
    counters.updated_at = now;
    TF_TRY(rec::store(storage, paths::part_in(dir, paths::kCountersPart), counters));
    return rec::store(storage, paths::part_in(dir, paths::kProjectRecord), p);
}

// Whether projects/ lists this folder as a project's, as the project list
// sees it: a link to a folder elsewhere is no project here.
Result<bool> is_listed_folder(const Workspace& ws, const Path& dir) {
    TF_TRY_ASSIGN(std::vector<DirEntry> entries, ws.storage->read_dir(paths::projects_dir(ws.root)));
    return std::ranges::any_of(entries,
                               [&](const DirEntry& e) { return paths::is_project_folder(e) && e.path == dir; });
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
        TF_TRY_ASSIGN(bool taken, ws.storage->exists(candidate));
        if (!taken) dir = std::move(candidate);
    }
    if (!dir) return fail(AppError::io_errno(EEXIST));

    // Built under a name of the temporary form and put in place under its
    // id whole, so no list and no command ever meets the project half made,
    // and what a kill leaves is the open's sweep's to take away. A failing
    // step takes the building folder away at once.
    TF_TRY_ASSIGN(Path building, paths::project_temporary_dir(ws.root, p.id, unique_name_part()));
    auto made = fill_new_project(*ws.storage, building, p, now);
    if (made) made = ws.storage->rename_new(building, *dir);
    if (!made) {
        (void)ws.storage->remove_dir_all(building);
        return fail(std::move(made).error());
    }
    // A file system that loses a folder's contents when it renames it
    // (fusefat does) has left an empty folder in place: there the project
    // is made in place after all, its record last, so that only a whole
    // project is ever listed.
    TF_TRY_ASSIGN(bool whole, ws.storage->exists(paths::part_in(*dir, paths::kProjectRecord)));
    if (!whole) TF_TRY(fill_new_project(*ws.storage, *dir, p, now));
    return p;
}

Result<Project> get_project(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::part_path(ws.root, project_id, paths::kProjectRecord));
    // Only a project that is not there is not found. One that is there but
    // cannot be read (a locked folder, a file saved in another encoding)
    // says why, so it is never taken for gone; a file that reads but does
    // not parse stays a JSON error.
    auto project = rec::load<Project>(*ws.storage, file, rec::IfMissing::Fail);
    if (!project && project.error().kind() == AppError::Kind::Io && is_absent(*ws.storage, file))
        return fail(AppError::not_found(std::string(project_id)));
    return project;
}

Status update_project(CommandContext& ctx, Project project) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::part_path(ws.root, project.id, paths::kProjectRecord));
    // The reading position belongs to save_pattern_position; the details
    // form sends back whatever position it loaded, which may be stale. Only
    // a missing file has no position to keep; one that is there but cannot
    // be read still holds it, so nothing is written over it.
    auto stored = rec::load<Project>(*ws.storage, file, rec::IfMissing::Fail);
    if (!stored && stored.error().kind() == AppError::Kind::Io && stored.error() != AppError::io_errno(ENOENT))
        return fail(std::move(stored).error());
    if (stored) {
        project.last_open_pattern_id = std::move(stored->last_open_pattern_id);
        project.last_open_page = stored->last_open_page;
        project.last_open_zoom = stored->last_open_zoom;
        project.last_open_scroll_x = stored->last_open_scroll_x;
        project.last_open_scroll_y = stored->last_open_scroll_y;
    }
    project.updated_at = now_rfc3339(ctx.clock);
    return rec::store(*ws.storage, file, project);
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
    TF_TRY_ASSIGN(bool there, ws.storage->exists(dir));
    if (!there) return fail(AppError::not_found(std::string(project_id)));
    // A link planted as the project folder would take the removal outside
    // the workspace; the list shows no project there.
    TF_TRY_ASSIGN(bool listed, is_listed_folder(ws, dir));
    if (!listed) return fail(AppError::not_found(std::string(project_id)));
    // A part the removal could not take (a locked notes folder) is found
    // before anything changes: the project stays whole and listed, and the
    // answer says why. Then the folder is moved aside whole, under a name of
    // the temporary form, and only then removed: from the move on the
    // project is gone from every list and command, and what a kill or a
    // failure part-way leaves of it is the open's sweep's to take away.
    TF_TRY(ws.storage->check_removable(dir));
    TF_TRY_ASSIGN(Path aside, paths::project_temporary_dir(ws.root, project_id, unique_name_part()));
    TF_TRY(ws.storage->rename_new(dir, aside));
    return ws.storage->remove_dir_all(aside);
}

namespace {

// The project files of the folders listed under projects/, in listing order.
// Links are not followed as folders, and a folder being built or removed is
// none. The entry's own path is used, not its name: the name is only the
// lossy text form, and a project is known by the id in its file, whatever
// its folder is called.
std::vector<Path> listed_project_files(const std::vector<DirEntry>& entries) {
    std::vector<Path> files;
    files.reserve(entries.size());
    for (const DirEntry& e : entries)
        if (paths::is_project_folder(e)) files.push_back(paths::part_in(e.path, paths::kProjectRecord));
    return files;
}

}  // namespace

Result<std::vector<ProjectSummary>> list_projects(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const Path projects = paths::projects_dir(ws.root);
    auto entries = ws.storage->read_dir(projects);
    // No projects folder is no projects; one that cannot be listed is not
    // an empty list.
    if (!entries && is_absent(*ws.storage, projects)) return std::vector<ProjectSummary>{};
    if (!entries) return fail(std::move(entries).error());
    const std::vector<Path> files = listed_project_files(*entries);
    // A broken or unreadable project is left out without a message.
    std::vector<ProjectSummary> list = rec::load_readable<Project>(*ws.storage, files, ProjectSummary::of);
    sort_by_updated_desc(list);
    return list;
}

Result<std::vector<std::string>> list_all_tags(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const Path projects = paths::projects_dir(ws.root);
    TF_TRY_ASSIGN(bool any, ws.storage->exists(projects));
    if (!any) return std::vector<std::string>{};
    TF_TRY_ASSIGN(std::vector<DirEntry> entries, ws.storage->read_dir(projects));
    std::set<std::string> tags;  // exact bytes: "Wool" and "wool" are two tags
    for (const Path& file : listed_project_files(entries)) {
        auto p = rec::load<Project>(*ws.storage, file, rec::IfMissing::Fail);
        if (!p) continue;
        for (std::string& t : p->tags) tags.insert(std::move(t));
    }
    return sort_tags(std::move(tags));
}

namespace {

// The id's random part is drawn afresh for every call from the interface.
Result<Project> create_titled(CommandContext& ctx, std::string_view title) { return create_project(ctx, title); }

}  // namespace

std::vector<CommandRow> projects_commands() {
    return {
        sync_command("list_projects", list_projects),
        sync_command("get_project", get_project, "projectId"),
        sync_command("create_project", create_titled, "title"),
        sync_command("update_project", update_project, "project"),
        sync_command("delete_project", delete_project, "projectId"),
        sync_command("list_all_tags", list_all_tags),
        sync_command("save_pattern_position", save_pattern_position, "projectId", "patternId", "page", "zoom",
                     "scrollX", "scrollY"),
        sync_command("touch_project", touch_project, "projectId"),
    };
}

}  // namespace tf
