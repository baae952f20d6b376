#include "commands/patterns.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "base64.hpp"
#include "commands/families.hpp"
#include "commands/workspace.hpp"
#include "decoder/requests.hpp"
#include "ordering.hpp"
#include "paths.hpp"
#include "pdf/page_cache.hpp"
#include "records/project.hpp"
#include "records/listing.hpp"
#include "records/record_file.hpp"
#include "text.hpp"

namespace tf {
namespace {

constexpr std::string_view kPdf = "pdf";
constexpr std::string_view kImage = "image";

bool same_letters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// What the first bytes say the file is: its kind and the extension a name
// without one is given.
struct Sniffed {
    std::string_view kind;
    std::string_view extension;
};

std::optional<Sniffed> sniff(const Bytes& data) {
    auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
    };
    if (starts({0x25, 0x50, 0x44, 0x46})) return Sniffed{kPdf, "pdf"};
    if (starts({0x89, 0x50, 0x4E, 0x47})) return Sniffed{kImage, "png"};
    if (starts({0xFF, 0xD8, 0xFF})) return Sniffed{kImage, "jpg"};
    return std::nullopt;
}

// What a file system answers for a name it does not take: exFAT and FAT
// refuse ? * " < > | in names that Linux holds (EINVAL in the kernel's
// drivers, ENOENT through FUSE), a NAS share may answer EILSEQ. The folder
// the file goes into was just made, so none of them can mean anything else.
bool refused_as_name(const AppError& e) {
    return e == AppError::io_errno(EINVAL) || e == AppError::io_errno(ENOENT) || e == AppError::io_errno(EILSEQ);
}

// What a worker says of a stored pattern file: a PDF's page count when it
// is asked for (a PDF the engine cannot count is still a pattern; the viewer
// counts as it goes), or why a picture cannot be shown.
Deferred<std::optional<std::uint16_t>> look_at(const Workspace& ws, const Path& file, std::string_view kind,
                                               bool count_pages) {
    using Pages = std::optional<std::uint16_t>;
    if (kind == kPdf) {
        if (!count_pages) return Pages{};
        return decoder::count_pages(*ws.storage, file).then([](Result<std::uint16_t> count) -> Result<Pages> {
            return count ? Pages(*count) : Pages{};
        });
    }
    TF_TRY_ASSIGN(Fd picture, ws.storage->open_read(file));
    return decoder::check_pattern_picture(std::move(picture), file.native())
        .then([](Status shown) -> Result<Pages> {
            TF_TRY(shown);
            return Pages{};
        });
}

// The new pattern's folder is built under a name of the program's own form
// (its file, put there whole by store_file, then meta.json) and put in
// place under its id whole: the library never meets a pattern folder
// without its record. A failure takes the building folder away again; what
// a kill leaves of one, opening the workspace or a later import removes
// once it is stale. A picture that cannot be shown takes its folder with it.
template <class StoreFile>
Deferred<PatternMeta> add_pattern(const CommandContext& ctx, const Workspace& ws, std::string_view title,
                                  const std::string& stored_name, std::string_view kind, StoreFile&& store_file,
                                  bool count_pages) {
    PatternMeta meta;
    meta.id = new_uuid_v4();
    meta.title = std::string(title);
    meta.filename = stored_name;
    meta.file_type = std::string(kind);
    TF_TRY_ASSIGN(Path dir, paths::pattern_dir(ws.root, meta.id));
    TF_TRY(paths::pattern_file_path(ws.root, meta.id, stored_name));
    TF_TRY_ASSIGN(Path building, paths::pattern_building_dir(ws.root, meta.id, unique_name_part()));
    remove_stale_pattern_builds(*ws.storage, ws.root, stale_temporaries_before(ctx.clock));
    TF_TRY(ws.storage->create_dir_all(building));
    Status stored = store_file(building / meta.filename);
    // A name the workspace's file system refuses (Socks?.pdf on exFAT) is
    // stored with the characters such systems refuse as "_".
    if (!stored && refused_as_name(stored.error())) {
        std::string portable = paths::stored_pattern_file_name(paths::portable_name(meta.filename));
        if (portable != meta.filename) {
            meta.filename = std::move(portable);
            stored = store_file(building / meta.filename);
        }
    }
    if (!stored) {
        (void)ws.storage->remove_dir_all(building);
        return fail(std::move(stored).error());
    }
    const Path file = building / meta.filename;
    return look_at(ws, file, kind, count_pages)
        .then([&clock = ctx.clock, ws, building, dir, meta = std::move(meta)](
                  Result<std::optional<std::uint16_t>> looked) mutable -> Result<PatternMeta> {
            auto built = [&]() -> Status {
                TF_TRY(looked);
                if (*looked) meta.page_count = **looked;
                meta.created_at = now_rfc3339(clock);
                TF_TRY(rec::store(*ws.storage, paths::pattern_meta_in(building), meta));
                return ws.storage->rename_new(building, dir);
            }();
            if (!built) {
                (void)ws.storage->remove_dir_all(building);
                return fail(std::move(built).error());
            }
            return meta;
        });
}

Result<PatternMeta> load_meta(const Workspace& ws, std::string_view pattern_id) {
    TF_TRY_ASSIGN(Path meta_file, paths::pattern_meta_path(ws.root, pattern_id));
    return rec::load<PatternMeta>(*ws.storage, meta_file, rec::IfMissing::Fail);
}

// The pattern file named by the stored record. The name is checked like any
// sent one: a meta.json that came in an archive must not reach outside the
// pattern's folder.
Result<Path> pattern_file_of(const Workspace& ws, std::string_view pattern_id) {
    TF_TRY_ASSIGN(PatternMeta meta, load_meta(ws, pattern_id));
    return paths::pattern_file_path(ws.root, pattern_id, meta.filename);
}

std::string_view media_type_for(std::string_view filename) {
    const auto ext = file_extension(filename).value_or("");
    if (same_letters(ext, "jpg") || same_letters(ext, "jpeg")) return "image/jpeg";
    if (same_letters(ext, "png")) return "image/png";
    return "application/octet-stream";
}

// Whether any project's pattern_ids holds the id. After an import into all
// projects two projects can share one pattern folder; removing it from one
// must not take it from the other. A folder of projects/ without
// project.json is no project (a NAS's @eaDir, a sync service's versions, an
// import cut short); a project.json that does not read may well list the
// id, so it keeps the pattern and is named in the answer.
Result<bool> listed_by_a_project(const Workspace& ws, std::string_view pattern_id) {
    const Path projects = paths::projects_dir(ws.root);
    TF_TRY_ASSIGN(bool any, ws.storage->exists(projects));
    if (!any) return false;
    TF_TRY_ASSIGN(std::vector<DirEntry> entries, ws.storage->read_dir(projects));
    for (const DirEntry& e : entries) {
        if (!paths::is_project_folder(e)) continue;
        const Path record = paths::part_in(e.path, paths::kProjectRecord);
        auto project = rec::load<Project>(*ws.storage, record, rec::IfMissing::Fail);
        if (!project) {
            if (project.error().is_missing_file()) continue;
            return fail(project.error().in_file(lossy_utf8(record.lexically_relative(ws.root).native())));
        }
        if (std::ranges::find(project->pattern_ids, pattern_id) != project->pattern_ids.end()) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> file_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || !is_valid_utf8(name)) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<std::string_view> pattern_kind_for_extension(std::string_view extension) {
    if (same_letters(extension, "pdf")) return kPdf;
    for (std::string_view image : {"png", "jpg", "jpeg"})
        if (same_letters(extension, image)) return kImage;
    return std::nullopt;
}

Result<std::vector<PatternMeta>> list_patterns(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const Path patterns = paths::patterns_dir(ws.root);
    auto entries = ws.storage->read_dir(patterns);
    // Only a library that is not there is empty: a locked one says why.
    if (!entries && is_absent(*ws.storage, patterns)) return std::vector<PatternMeta>{};
    if (!entries) return fail(std::move(entries).error());
    std::vector<Path> records;
    for (const DirEntry& e : *entries)
        if (e.is_dir) records.push_back(e.path / "meta.json");
    // A folder without a readable record (an import that failed half-way)
    // is left out without a message.
    std::vector<PatternMeta> list = rec::load_readable<PatternMeta>(*ws.storage, records);
    sort_by_created_desc(list);
    return list;
}

Status delete_pattern(CommandContext& ctx, std::string_view pattern_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path dir, paths::pattern_dir(ws.root, pattern_id));
    TF_TRY_ASSIGN(bool there, ws.storage->exists(dir));
    if (!there) return {};
    TF_TRY_ASSIGN(bool still_listed, listed_by_a_project(ws, pattern_id));
    if (still_listed) return {};
    // A part the removal could not take is found before anything goes, so
    // a failed delete leaves the pattern whole.
    TF_TRY(ws.storage->check_removable(dir));
    return ws.storage->remove_dir_all(dir);
}

Result<DataUrl> get_pattern_asset_uri(CommandContext& ctx, std::string_view pattern_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, pattern_file_of(ws, pattern_id));
    // Read once; its Base64 is written straight into the answer.
    TF_TRY_ASSIGN(Fd opened, ws.storage->open_read(file));
    TF_TRY_ASSIGN(std::string bytes, read_whole_file(opened.get(), SIZE_MAX));
    return DataUrl{media_type_for(file.filename().native()), std::move(bytes)};
}

Deferred<PatternMeta> import_pattern(CommandContext& ctx, std::string_view title) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const DialogAnswer picked = ctx.dialogs.pick_file({{"Pattern", {"pdf", "png", "jpg", "jpeg"}}});
    if (picked.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::not_found(no_file_selected_text()));
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::io(url_not_valid_path_text()));
    // The kind goes by the name alone; the content is not looked at. A name
    // with a known extension is never empty and always valid text.
    const std::string own_name = picked.path.filename().native();
    const auto extension = file_extension(own_name);
    const auto kind = extension ? pattern_kind_for_extension(*extension) : std::nullopt;
    if (!kind) return fail(AppError::not_found(unsupported_file_type_text(extension.value_or(""))));
    return add_pattern(
        ctx, ws, title, paths::stored_pattern_file_name(own_name), *kind,
        [&](const Path& file) { return ws.storage->copy(picked.path, file); }, true);
}

Deferred<PatternMeta> import_pattern_data(CommandContext& ctx, std::string_view title, std::string_view filename,
                                          const Bytes& data) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const auto extension = file_extension(filename);
    std::optional<Sniffed> found = sniff(data);
    if (!found && extension)
        if (auto kind = pattern_kind_for_extension(*extension)) found = Sniffed{*kind, *extension};
    if (!found) return fail(AppError::not_found(unsupported_file_type_text()));
    // A name with an extension is kept even when the content disagrees.
    const std::string stored_name = paths::stored_pattern_file_name(
        extension ? std::string(filename) : std::string(filename) + "." + std::string(found->extension));
    return add_pattern(
        ctx, ws, title, stored_name, found->kind,
        [&](const Path& file) { return ws.storage->write_atomic(file, as_text(data)); }, false);
}

Deferred<DataUrl> render_pdf_page(CommandContext& ctx, std::string_view pattern_id, std::uint32_t page,
                                  float scale) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path pdf_file, pattern_file_of(ws, pattern_id));
    TF_TRY_ASSIGN(Path cache_dir, paths::pattern_cache_dir(ws.root, pattern_id));
    // The workspace's storage is kept until the page is stored, whatever
    // workspace is opened meanwhile.
    return pdf::page_data_url(*ws.storage, pdf_file, cache_dir, page, scale, ctx.asked_at)
        .then([keep = ws.storage](Result<DataUrl> page) { return page; });
}

std::vector<CommandRow> patterns_commands() {
    return {
        sync_command("list_patterns", list_patterns),
        sync_command("delete_pattern", delete_pattern, "patternId"),
        sync_command("get_pattern_asset_uri", get_pattern_asset_uri, "patternId"),
        async_command("import_pattern", import_pattern, "title"),
        async_command("import_pattern_data", import_pattern_data, "title", "filename", "data"),
        // Pages reach the decoders in the order they were asked.
        in_arrival_order(async_command("render_pdf_page", render_pdf_page, "patternId", "page", "scale")),
    };
}

}  // namespace tf
