#pragma once
// The yarn stash: yarn records (stash/<yarnId>.json), their photos
// (stash/<yarnId>/photo.jpg) and the storage containers
// (stash/containers.json). Every yarn id is held to the layout's yarn-id
// rule before anything is read or written.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "records/stash.hpp"

namespace tf {

// Every yarn file of the stash folder, newest updated_at first; files that
// do not read are left out. No stash folder yet: an empty list.
Result<std::vector<StashYarnSummary>> list_stash(CommandContext& ctx);
Result<StashYarn> get_stash_yarn(CommandContext& ctx, std::string_view yarn_id);
// A new id (a version-4 UUID), both times now, no photo.
Result<StashYarn> create_stash_yarn(CommandContext& ctx, const NewStashYarn& yarn);
// Stores the yarn as sent, updated_at now, whether or not its file exists.
Status update_stash_yarn(CommandContext& ctx, StashYarn yarn);
// Removes the yarn file and the yarn's folder; only their absence is no failure.
Status delete_stash_yarn(CommandContext& ctx, std::string_view yarn_id);

// The open picture (PNG or JPEG, told by content) made into the yarn's
// photo, which is written before the yarn record is marked as having it.
// `clock` and the workspace's storage must live until the answer comes.
Deferred<void> store_yarn_photo(const Workspace& ws, const Clock& clock, std::string_view yarn_id, Fd picture);
// Asks for a picture with the "Image" open dialog, then stores it. The
// picked file is handed to the decoder unread: one larger than a picture may
// be is refused from its size ("IO error: the picture file is N MiB, ...").
Deferred<void> import_stash_photo(CommandContext& ctx, std::string_view yarn_id);
Deferred<void> import_stash_photo_data(CommandContext& ctx, std::string_view yarn_id, const Bytes& data);
// The photo file as a data URL, whatever has_photo says.
Result<DataUrl> get_stash_photo_uri(CommandContext& ctx, std::string_view yarn_id);
Status delete_stash_photo(CommandContext& ctx, std::string_view yarn_id);

// The containers as stored; without the file, version 1, none, and now.
Result<ContainerFile> get_containers(CommandContext& ctx);
// Stores the list as sent, updated_at now.
Status save_containers(CommandContext& ctx, ContainerFile containers);

}  // namespace tf
