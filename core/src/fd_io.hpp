#pragma once
// Owning and writing open descriptors, for the disk storage, the archive
// writer and the decoder workers alike.
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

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
    // Hands the descriptor to a new owner (a DIR stream).
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Writes every byte, going on where a signal or a short write stopped it.
Status write_all(int fd, std::string_view bytes);

// Flushes a folder's entries to the disk, so that files renamed into it stay
// there after a power loss; `dir` may be a path-only descriptor.
Status sync_folder(int dir);

// Reads from the start of the file to its end; a file longer than cap is
// refused ("File too large") before its bytes are read.
Result<std::string> read_whole_file(int fd, std::size_t cap);

}  // namespace tf
