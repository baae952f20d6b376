#pragma once
// Saving a finished archive where the person chose, outside the workspace.
#include "storage.hpp"
#include "zip/archive_writer.hpp"

namespace tf::zip {

// Saves `archive` at `target` through the atomic replacement (AtomicFile),
// under a hidden temporary name beside it, so a failing save leaves the file
// that was there (often the previous backup) as it was and nothing beside
// it. A target that is a symbolic link is replaced where the link points,
// as a plain write to the chosen path would have changed that file.
// Failure: "IO error: ...".
Status write_archive_file(const Path& target, const ArchiveBytes& archive);

}  // namespace tf::zip
