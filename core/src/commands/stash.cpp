#include "commands/stash.hpp"

#include "base64.hpp"
#include "commands/families.hpp"
#include "decoder/requests.hpp"
#include "ordering.hpp"
#include "paths.hpp"
#include "records/listing.hpp"
#include "records/record_file.hpp"

namespace tf {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A removal whose target is already gone has done its work; any other
// failure leaves something on disk that the caller must not call deleted.
Status unless_missing(Status removed) {
    if (!removed && removed.error().is_missing_file()) return {};
    return removed;
}

// Byte for byte, as the names are listed: "A.JSON" is no yarn file, and the
// containers file is not one either.
bool is_yarn_file(const DirEntry& e) {
    return !e.is_dir && e.name.ends_with(".json") && e.name != "containers.json";
}

Status write_yarn_file(const Workspace& ws, const StashYarn& yarn) {
    TF_TRY_ASSIGN(Path file, paths::yarn_path(ws.root, yarn.id));
    TF_TRY(ws.storage->create_dir_all(paths::stash_dir(ws.root)));
    return rec::store(*ws.storage, file, StashYarnFile::of(yarn));
}

// The photo operations change has_photo and updated_at only; the rest of
// the record, its version included, is written back as read, with the
// legacy project link moved into the list.
Status mark_photo(const Workspace& ws, const Clock& clock, const Path& file, StashYarnFile yarn, bool has_photo) {
    yarn.has_photo = has_photo;
    yarn.updated_at = now_rfc3339(clock);
    yarn.fold_legacy_link();
    return rec::store(*ws.storage, file, yarn);
}

Status mark_photo(const Workspace& ws, const Clock& clock, const Path& file, bool has_photo) {
    TF_TRY_ASSIGN(StashYarnFile yarn, rec::load<StashYarnFile>(*ws.storage, file, rec::IfMissing::Fail));
    return mark_photo(ws, clock, file, std::move(yarn), has_photo);
}

}  // namespace

Result<std::vector<StashYarnSummary>> list_stash(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const Path stash = paths::stash_dir(ws.root);
    auto entries = ws.storage->read_dir(stash);
    // Only a stash that is not there is empty: a locked one says why.
    if (!entries && is_absent(*ws.storage, stash)) return std::vector<StashYarnSummary>{};
    if (!entries) return fail(std::move(entries).error());
    std::vector<Path> files;
    files.reserve(entries->size());
    for (const DirEntry& e : *entries)
        if (is_yarn_file(e)) files.push_back(e.path);
    std::vector<StashYarnSummary> list = rec::load_readable<StashYarnFile>(*ws.storage, files, StashYarnSummary::of);
    sort_by_updated_desc(list);
    return list;
}

Result<StashYarn> get_stash_yarn(CommandContext& ctx, std::string_view yarn_id) {
    TF_TRY_ASSIGN(StashYarnFile stored,
                  rec::load<StashYarnFile>(ctx, rec::at(paths::yarn_path, yarn_id), rec::IfMissing::Fail));
    return StashYarn::of(std::move(stored));
}

Result<StashYarn> create_stash_yarn(CommandContext& ctx, const NewStashYarn& made) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    const std::string now = now_rfc3339(ctx.clock);
    StashYarn yarn;
    yarn.details() = made;
    yarn.id = new_uuid_v4();
    yarn.created_at = now;
    yarn.updated_at = now;
    TF_TRY(write_yarn_file(ws, yarn));
    return yarn;
}

Status update_stash_yarn(CommandContext& ctx, StashYarn yarn) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY(paths::check_yarn_id(yarn.id));
    yarn.updated_at = now_rfc3339(ctx.clock);
    return write_yarn_file(ws, yarn);
}

Status delete_stash_yarn(CommandContext& ctx, std::string_view yarn_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::yarn_path(ws.root, yarn_id));
    TF_TRY_ASSIGN(Path folder, paths::yarn_dir(ws.root, yarn_id));
    // A photo folder the removal could not take is found before anything
    // goes, so a failed delete leaves the yarn whole. Then the record goes
    // first: a yarn whose file stays must keep its photo.
    TF_TRY_ASSIGN(bool has_folder, ws.storage->exists(folder));
    if (has_folder) TF_TRY(ws.storage->check_removable(folder));
    TF_TRY(unless_missing(ws.storage->remove_file(file)));
    return unless_missing(ws.storage->remove_dir_all(folder));
}

// All image work is done before the disk is touched, so a picture that does
// not read changes nothing. `picture` is the open picture, a regular file.
Deferred<void> store_yarn_photo(const Workspace& ws, const Clock& clock, std::string_view yarn_id,
                                          Fd picture) {
    TF_TRY_ASSIGN(Path file, paths::yarn_path(ws.root, yarn_id));
    TF_TRY_ASSIGN(Path folder, paths::yarn_dir(ws.root, yarn_id));
    TF_TRY_ASSIGN(Path photo_file, paths::yarn_photo_path(ws.root, yarn_id));
    // One picture of a yarn at a time.
    return decoder::yarn_photo(std::move(picture), file.native())
        .then([ws, &clock, file, folder, photo_file](Result<Bytes> photo) -> Status {
            TF_TRY(photo);
            TF_TRY(ws.storage->create_dir_all(folder));
            // Replaced whole: a photo that cannot be stored (a full disk)
            // leaves the old one, and the record that says there is one, as
            // they were.
            TF_TRY(ws.storage->write_atomic(photo_file, as_text(*photo)));
            return mark_photo(ws, clock, file, true);
        });
}

Deferred<void> import_stash_photo(CommandContext& ctx, std::string_view yarn_id) {
    const DialogAnswer picked = ctx.dialogs.pick_file({{"Image", {"jpg", "jpeg", "png"}}});
    if (picked.kind == DialogAnswer::Kind::Dismissed) return fail(AppError::not_found(no_file_selected_text()));
    if (picked.kind == DialogAnswer::Kind::NotLocal) return fail(AppError::io(url_not_valid_path_text()));
    // The picked file lies outside the workspace: opened on the real disk,
    // a regular file only, and handed to the worker unread; its size is
    // looked at before anything is read.
    TF_TRY_ASSIGN(Fd picture, DiskStorage().open_read(picked.path));
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    return store_yarn_photo(ws, ctx.clock, yarn_id, std::move(picture));
}

Deferred<void> import_stash_photo_data(CommandContext& ctx, std::string_view yarn_id, const Bytes& data) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Fd picture, decoder::picture_in_memory(data));
    return store_yarn_photo(ws, ctx.clock, yarn_id, std::move(picture));
}

Result<DataUrl> get_stash_photo_uri(CommandContext& ctx, std::string_view yarn_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path photo_file, paths::yarn_photo_path(ws.root, yarn_id));
    // Read once; its Base64 is written straight into the answer.
    TF_TRY_ASSIGN(Fd opened, ws.storage->open_read(photo_file));
    TF_TRY_ASSIGN(std::string photo, read_whole_file(opened.get(), SIZE_MAX));
    return DataUrl{"image/jpeg", std::move(photo)};
}

Status delete_stash_photo(CommandContext& ctx, std::string_view yarn_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::yarn_path(ws.root, yarn_id));
    TF_TRY_ASSIGN(Path folder, paths::yarn_dir(ws.root, yarn_id));
    // The record is read first: one that is there but does not read stops
    // the removal, so the photo never goes while its record cannot be made
    // to say so. Without a record there is nothing to mark.
    auto yarn = rec::load<StashYarnFile>(*ws.storage, file, rec::IfMissing::Fail);
    if (!yarn && !yarn.error().is_missing_file()) return fail(std::move(yarn).error());
    TF_TRY(unless_missing(ws.storage->remove_dir_all(folder)));
    if (!yarn) return {};
    return mark_photo(ws, ctx.clock, file, std::move(*yarn), false);
}

Result<ContainerFile> get_containers(CommandContext& ctx) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    // Only a file that is not there is the empty board. One that cannot be
    // read fails, or the next save would replace every container with none.
    return rec::load_or<ContainerFile>(*ws.storage, paths::containers_path(ws.root), [&] {
        ContainerFile fresh;
        fresh.updated_at = now_rfc3339(ctx.clock);
        return fresh;
    });
}

Status save_containers(CommandContext& ctx, ContainerFile containers) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY(ws.storage->create_dir_all(paths::stash_dir(ws.root)));
    containers.updated_at = now_rfc3339(ctx.clock);
    return rec::store(*ws.storage, paths::containers_path(ws.root), containers);
}

std::vector<CommandRow> stash_commands() {
    return {
        sync_command("list_stash", list_stash),
        sync_command("get_stash_yarn", get_stash_yarn, "yarnId"),
        sync_command("create_stash_yarn", create_stash_yarn, "yarn"),
        sync_command("update_stash_yarn", update_stash_yarn, "yarn"),
        sync_command("delete_stash_yarn", delete_stash_yarn, "yarnId"),
        async_command("import_stash_photo", import_stash_photo, "yarnId"),
        sync_command("import_stash_photo_data", import_stash_photo_data, "yarnId", "data"),
        sync_command("get_stash_photo_uri", get_stash_photo_uri, "yarnId"),
        sync_command("delete_stash_photo", delete_stash_photo, "yarnId"),
        sync_command("get_containers", get_containers),
        sync_command("save_containers", save_containers, "containers"),
    };
}

}  // namespace tf
