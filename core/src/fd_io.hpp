#pragma once
// Open descriptors and what is done with them, for the disk storage, the
// archive writer and the decoder workers alike: one owner of a descriptor,
// writing and reading whole files, and the atomic replacement of a file.
#include <unistd.h>

#include <string>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"

namespace tf {

// One open descriptor, closed when its owner goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) { if (fd_ >= 0) ::close(fd_); fd_ = std::exchange(o.fd_, -1); }
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports the close's own failure.
    int close() { int r = ::close(fd_); fd_ = -1; return r; }
    // Hands the descriptor to a new owner (a DIR stream, a FILE).
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// 16 random lower-case hex digits, for a name no other writer draws.
std::string unique_name_part();

// Writes every byte, going on where a signal or a short write stopped it.
Status write_all(int fd, std::string_view bytes);

// Flushes a folder's entries to the disk, so that files renamed into it stay
// there after a power loss; `dir` may be a path-only descriptor.
Status sync_folder(int dir);

// The file from its start to its end, whatever the descriptor's position
// (a file another process wrote through a shared description is read
// whole). A file longer than cap is refused ("File too large") before its
// bytes are read. Files are replaced by renaming, never grown in place, so
// one that grows while it is read is refused rather than chased.
Result<std::string> read_whole_file(int fd, std::size_t cap);
// The same as bytes.
Result<std::vector<std::uint8_t>> read_whole_file_bytes(int fd, std::size_t cap);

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
    // writer's file) with the permissions of the file it will replace.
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
