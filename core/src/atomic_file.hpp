#pragma once
// The atomic replacement of a file, for the disk storage and the archive
// writer: kept apart from fd_io so that the decoder worker, which only reads
// and writes whole descriptors, carries none of it.
#include <string>
#include <string_view>

#include "fd_io.hpp"

namespace tf {

// 16 random lower-case hex digits, for a name no other writer draws.
std::string unique_name_part();

// Flushes a folder's entries to the disk, so that files renamed into it stay
// there after a power loss; `dir` may be a path-only descriptor.
Status sync_folder(int dir);

// A file written whole beside its target and put in its place at once: the
// atomic replacement, for content that comes whole or in pieces. The pieces
// go to a file without a name in the target's folder (O_TMPFILE); place()
// flushes it to the disk, gives it a name with linkat (the target's own when
// nothing stands there yet) and renames it over the target, so a crash or
// power loss leaves either the old file or the new one, never an empty or
// half-written one, and a kill before the file is named leaves nothing at
// all. Where the file system refuses a file without a name, the pieces go to
// a temporary sibling of a fresh name instead. Renaming replaces a link
// standing at the target; it never writes through it. A step that fails, or
// dropping the file before it is placed, takes the temporary away: the
// target stays as it was and nothing is left behind.
class AtomicFile {
public:
    // The temporary's name beside `target`, given a unique part of 16
    // lower-case hex digits that no other writer draws.
    using TempName = std::string (*)(std::string_view target, std::string_view unique);

    // A temporary for the file named `target` in the open folder `dir`,
    // created there exclusively (never through a link, never over another
    // writer's file) with the permissions of the file it will replace, where
    // the file system keeps permissions at all.
    static Result<AtomicFile> create(Fd dir, std::string target, TempName temp_name);

    AtomicFile(AtomicFile&& o) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    ~AtomicFile();

    Status write(std::string_view bytes);
    // Once, after the last write: in place, and the folder flushed.
    Status commit();
    // commit() but for the folder's flush, for a writer that flushes one
    // folder once for many files (AtomicBatch) or not at all.
    Status place();
    // The folder the file is placed in.
    int folder() const { return dir_.get(); }

private:
    AtomicFile(Fd dir, std::string target_name, TempName temp_name, std::string named, Fd file);
    std::unexpected<AppError> abandon(AppError e);
    // Gives the file without a name the name `name` in the folder.
    int link_as(const std::string& name) const;
    // Takes away the named temporary, if the file has one.
    void remove_named() const;

    Fd dir_;
    std::string target_name_;
    TempName temp_name_;
    std::string named_;  // the named temporary; empty while the file has no name
    Fd file_;
    bool open_ = true;  // the file is written and not yet placed
};

// For tests of the named temporaries: true makes every AtomicFile created
// afterwards take the way of a file system that refuses O_TMPFILE.
void use_named_temporaries(bool named);

}  // namespace tf
