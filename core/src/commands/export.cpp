#include "commands/export.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_set>

#include "commands/families.hpp"
#include "commands/workspace.hpp"
#include "paths.hpp"
#include "records/pattern.hpp"
#include "records/project.hpp"
#include "records/record_file.hpp"
#include "text.hpp"
#include "zip/archive_file.hpp"
#include "zip/archive_writer.hpp"

namespace tf {
namespace {

using zip::Method;

std::string joined(std::string_view prefix, std::string_view name) {
    if (prefix.empty()) return std::string(name);
    return std::string(prefix) + "/" + std::string(name);
}

// An archive being built from workspace files. Its entries are listed
// first, and the records that decide them read, before the save dialog asks
// where it goes; each file is then opened when the writer comes to it and
// read a slice at a time, so the export holds a few slices, never a whole
// file or the archive.
class ArchiveBuilder {
public:
    static Result<ArchiveBuilder> start(Workspace ws, const Clock& clock) {
        TF_TRY_ASSIGN(zip::ArchiveWriter writer, zip::ArchiveWriter::create());
        return ArchiveBuilder(std::move(ws), clock, std::move(writer));
    }

    const Workspace& workspace() const { return ws_; }

    // One file as one entry; a missing file adds nothing. Its size as it is
    // now goes with it, so that an archive too large for a zip file without
    // 64-bit fields is refused here, before anything is written. A file that
    // does not open now is asked about as before: a missing one adds nothing,
    // and one that is there but cannot be read (a FIFO) fails where it is.
    Status add_file(const std::string& name, const Path& file, Method method) {
        auto opened = ws_.storage->open_read(file);
        if (!opened) {
            TF_TRY_ASSIGN(bool there, ws_.storage->exists(file));
            if (!there) return {};
        }
        const std::uint64_t size = opened ? file_size(opened->get()).value_or(0) : 0;
        return writer_.add(name, method, clock_->now(),
                           [storage = ws_.storage, file] { return storage->open_read(file); }, size);
    }

    // The name of the one file directly in a walked folder that travels
    // whatever its name, asked only when such a name is met.
    using OwnFile = std::function<std::string()>;

    // Every file below a folder, in listing order, under prefix/<relative
    // path>. What stays home: the "_" names (the page cache and its like),
    // what a replacement cut short left, and what a sync service, a NAS or
    // version control keeps there (.git, .sync_*.db, @eaDir), unless it is
    // the folder's own file (the pattern file that meta.json names).
    Status add_dir(const std::string& prefix, const Path& dir, Method method, const OwnFile& own_file = {}) {
        TF_TRY_ASSIGN(bool there, ws_.storage->exists(dir));
        if (!there) return {};
        TF_TRY_ASSIGN(std::vector<DirEntry> items, ws_.storage->read_dir(dir));
        for (const DirEntry& item : items) {
            if (item.name.starts_with('_') || is_temporary_name(item.name)) continue;
            if (paths::is_kept_by_others(item.name) && (item.is_dir || !own_file || item.name != own_file()))
                continue;
            const std::string name = prefix + "/" + item.name;
            if (item.is_dir) TF_TRY(add_dir(name, item.path, method));
            else TF_TRY(add_file(name, item.path, method));
        }
        return {};
    }

    // Every part of one project folder (paths::kProjectParts), in the list's
    // order; gives the project's pattern_ids as stored in its record.
    Result<std::vector<std::string>> add_project(const Path& dir, std::string_view prefix) {
        const std::span<const paths::ProjectPart> parts = paths::kProjectParts;
        TF_TRY(add_part(dir, prefix, parts.front()));
        TF_TRY_ASSIGN(Project project,
                      rec::load<Project>(*ws_.storage, paths::part_in(dir, parts.front()), rec::IfMissing::Fail));
        for (const paths::ProjectPart& part : parts.subspan(1)) TF_TRY(add_part(dir, prefix, part));
        return std::move(project.pattern_ids);
    }

    // The pattern folder of each id, in order. An id that is no plain folder
    // name is passed over: nothing outside patterns/ is ever read for it.
    Status add_patterns(const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
            auto dir = paths::pattern_dir(ws_.root, id);
            if (!dir) continue;
            // A pattern sent without a name was stored as ".pdf": its file
            // travels although its name begins with a dot.
            auto pattern_file = [&] {
                auto meta = rec::load<PatternMeta>(*ws_.storage, paths::pattern_meta_in(*dir), rec::IfMissing::Fail);
                return meta ? std::move(meta->filename) : std::string();
            };
            TF_TRY(add_dir("patterns/" + id, *dir, Method::Stored, pattern_file));
        }
        return {};
    }

    zip::ArchiveWriter take() && { return std::move(writer_); }

private:
    // A project's records and notes are text: each part is compressed.
    Status add_part(const Path& dir, std::string_view prefix, const paths::ProjectPart& part) {
        const std::string name = joined(prefix, part.name);
        const Path at = paths::part_in(dir, part);
        if (part.kind == paths::ProjectPart::Kind::Folder) return add_dir(name, at, Method::Deflate);
        return add_file(name, at, Method::Deflate);
    }

    ArchiveBuilder(Workspace ws, const Clock& clock, zip::ArchiveWriter writer)
        : ws_(std::move(ws)), clock_(&clock), writer_(std::move(writer)) {}

    Workspace ws_;
    const Clock* clock_;
    zip::ArchiveWriter writer_;
};

// Each id once, where it is first named. A project may list a pattern
// twice; its folder goes into the archive once all the same.
std::vector<std::string> distinct(const std::vector<std::string>& ids, std::unordered_set<std::string>& seen) {
    std::vector<std::string> out;
    for (const std::string& id : ids)
        if (seen.insert(id).second) out.push_back(id);
    return out;
}

// The entries are settled before the dialog opens, so a project that does
// not read fails before the person is asked anything; the files' bytes are
// read after the choice, straight into the archive file.
Result<std::string> save_archive(CommandContext& ctx, ArchiveBuilder archive, const std::string& suggested_name) {
    const DialogAnswer chosen = ctx.dialogs.save_file(archive_file_filters(), suggested_name);
    if (chosen.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::cancelled());
    if (chosen.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::not_found(chosen.message));
    TF_TRY(zip::write_archive_file(chosen.path, std::move(archive).take(), stale_temporaries_before(ctx.clock)));
    return lossy_utf8(chosen.path.native());
}

}  // namespace

const std::vector<FileFilter>& archive_file_filters() {
    static const std::vector<FileFilter> filters = {{"ZIP Archive", {"zip"}}};
    return filters;
}

std::string sanitize_file_name(std::string_view title) { return paths::portable_name(title); }

Result<std::string> export_project(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path dir, paths::project_dir(ws.root, project_id));
    // A project that is not there fails here, before any dialog.
    TF_TRY_ASSIGN(Project project,
                  rec::load<Project>(*ws.storage, paths::part_in(dir, paths::kProjectRecord), rec::IfMissing::Fail));
    TF_TRY_ASSIGN(ArchiveBuilder archive, ArchiveBuilder::start(std::move(ws), ctx.clock));
    TF_TRY_ASSIGN(std::vector<std::string> pattern_ids, archive.add_project(dir, ""));
    std::unordered_set<std::string> seen;
    TF_TRY(archive.add_patterns(distinct(pattern_ids, seen)));
    return save_archive(ctx, std::move(archive), sanitize_file_name(project.title) + ".zip");
}

Result<std::string> export_all_projects(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(ArchiveBuilder archive, ArchiveBuilder::start(std::move(ws), ctx.clock));
    const Workspace& w = archive.workspace();
    const Path projects = paths::projects_dir(w.root);
    std::unordered_set<std::string> seen;
    std::vector<std::string> pattern_ids;
    TF_TRY_ASSIGN(bool any_projects, w.storage->exists(projects));
    if (any_projects) {
        TF_TRY_ASSIGN(std::vector<DirEntry> items, w.storage->read_dir(projects));
        // The folder's own path, not its name: the name is only the shown form.
        for (const DirEntry& item : items) {
            if (!paths::is_project_folder(item)) continue;
            TF_TRY_ASSIGN(bool a_project, w.storage->exists(paths::part_in(item.path, paths::kProjectRecord)));
            if (!a_project) continue;
            TF_TRY_ASSIGN(std::vector<std::string> ids, archive.add_project(item.path, "projects/" + item.name));
            for (std::string& id : distinct(ids, seen)) pattern_ids.push_back(std::move(id));
        }
    }
    TF_TRY(archive.add_patterns(pattern_ids));
    return save_archive(ctx, std::move(archive), "all-projects.zip");
}

Result<std::string> export_stash(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(ArchiveBuilder archive, ArchiveBuilder::start(std::move(ws), ctx.clock));
    const Workspace& w = archive.workspace();
    const Path stash = paths::stash_dir(w.root);
    std::vector<DirEntry> items;
    TF_TRY_ASSIGN(bool any_yarn, w.storage->exists(stash));
    if (any_yarn) {
        TF_TRY_ASSIGN(items, w.storage->read_dir(stash));
    }
    // A folder by a record's name is no record: neither the containers
    // file nor a yarn file, and no yarn's photo folder either.
    auto is_json_folder = [](const DirEntry& item) { return item.is_dir && item.name.ends_with(".json"); };
    if (std::ranges::any_of(items, [&](const DirEntry& item) {
            return item.name == "containers.json" && !is_json_folder(item);
        }))
        TF_TRY(archive.add_file("containers.json", paths::containers_path(w.root), Method::Deflate));
    for (const DirEntry& item : items) {
        if (item.name == "containers.json" || is_json_folder(item) || paths::is_kept_by_others(item.name)) continue;
        if (item.is_dir) TF_TRY(archive.add_dir(item.name, item.path, Method::Stored));
        else if (item.name.ends_with(".json")) TF_TRY(archive.add_file(item.name, item.path, Method::Deflate));
    }
    return save_archive(ctx, std::move(archive), "stash.zip");
}

std::vector<CommandRow> export_commands() {
    return {
        async_command("export_project", export_project, "projectId"),
        async_command("export_all_projects", export_all_projects),
        async_command("import_project", import_project, "filePath", "fileBytes", "overwriteIds"),
        async_command("export_stash", export_stash),
        async_command("import_stash", import_stash, "filePath", "fileBytes"),
    };
}

}  // namespace tf
