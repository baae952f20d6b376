#pragma once
// Saving an archive where the person chose, outside the workspace.
#include "storage.hpp"
#include "zip/archive_writer.hpp"

namespace tf::zip {

// Writes `archive` at `target` as it is made, a slice at a time, through the
// atomic replacement (AtomicFile): the file appears under its name only once
// it is whole, so a failing save leaves the file that was there (often the
// previous backup) as it was and nothing beside it. A target that is a
// symbolic link is replaced where the link points, as a plain write to the
// chosen path would have changed that file. Failure: the archive's own
// (ArchiveWriter::finish), or "IO error: ...".
Status write_archive_file(const Path& target, ArchiveWriter archive);

}  // namespace tf::zip
