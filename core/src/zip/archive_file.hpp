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
// chosen path would have changed that file. Before it writes, the hidden
// temporaries that earlier saves to the same name left when they were
// killed, once older than `stale_before`, are taken away. Failure: the
// archive's own (ArchiveWriter::finish), or "IO error: ...".
Status write_archive_file(const Path& target, ArchiveWriter archive, TimePoint stale_before);

}  // namespace tf::zip
