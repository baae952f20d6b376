#pragma once
// Open descriptors and what is done with them, for the disk storage, the
// archive writer and the decoder workers alike: one owner of a descriptor,
// and writing and reading whole files. The atomic replacement of a file is
// in atomic_file.hpp, which the decoder worker does without.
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

// The size of the open file, in bytes.
Result<std::uint64_t> file_size(int fd);

// Writes every byte, going on where a signal or a short write stopped it.
Status write_all(int fd, std::string_view bytes);

// The file from its start to its end, whatever the descriptor's position
// (a file another process wrote through a shared description is read
// whole). A file longer than cap is refused ("File too large") before its
// bytes are read. Files are replaced by renaming, never grown in place, so
// one that grows while it is read is refused rather than chased.
Result<std::string> read_whole_file(int fd, std::size_t cap);
// The same as bytes, with room kept for `spare` more, so that a caller may
// add to the end without the whole being copied.
Result<std::vector<std::uint8_t>> read_whole_file_bytes(int fd, std::size_t cap, std::size_t spare = 0);

}  // namespace tf
