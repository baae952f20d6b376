#pragma once
// Export and import: one project, every project or the stash written into
// a zip archive and saved where the user chooses; archives read back into
// the workspace, projects with their conflicts reported and settled by a
// second call, the stash merged.
//
// The three archive layouts:
//   one project   the parts of its folder, in the order of paths::kProjectParts
//                 (its record first; Deflate), then patterns/<patternId>/... of
//                 each pattern it names (Stored)
//   all projects  the same parts under projects/<folder>/ for every project folder,
//                 then patterns/<patternId>/... once per pattern any of them names
//   the stash     containers.json, then stash/ in listing order without a prefix:
//                 <yarnId>.json (Deflate) and every file of each folder, <yarnId>/photo.jpg (Stored)
// Inside walked folders a name that begins with "_" stays home (the page cache),
// and so does what a sync service, a NAS or version control keeps there: a
// name that begins with "." or @eaDir (paths::is_kept_by_others), but for a
// pattern's own file, which meta.json names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "records/transfer.hpp"
#include "storage.hpp"

namespace tf {

// The open and save dialogs' one filter: "ZIP Archive", *.zip.
const std::vector<FileFilter>& archive_file_filters();

// A project title as a file name: each of / \ : * ? " < > | becomes "_";
// nothing else changes, not even surrounding spaces.
std::string sanitize_file_name(std::string_view title);

// Each answers the saved path; a dismissed save dialog is "Cancelled".
Result<std::string> export_project(CommandContext& ctx, std::string_view project_id);
Result<std::string> export_all_projects(CommandContext& ctx);
Result<std::string> export_stash(CommandContext& ctx);

// The archive comes from file_bytes, else from file_path, else from the
// open dialog; a dismissed dialog answers nothing.
Result<std::optional<ImportResult>> import_project(CommandContext& ctx, std::optional<std::string> file_path,
                                                   std::optional<Bytes> file_bytes,
                                                   const std::vector<std::string>& overwrite_ids);
Result<std::optional<StashImportSummary>> import_stash(CommandContext& ctx, std::optional<std::string> file_path,
                                                       std::optional<Bytes> file_bytes);

}  // namespace tf
