/*
 * Measures, writes and reads files through descriptors that the caller keeps open and owns.
 * Failures of system calls come back as errors built from errno, while interrupted reads and
 * writes are simply repeated. Both whole-file readers share one template, which takes the size
 * first and then reads at explicit offsets, leaving the descriptor's position alone.
 */
#include "fd_io.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace tf {
namespace {

// The default argument reads errno at the call, so nothing that may change errno can come between
// the failed call and this one.
std::unexpected<AppError> os_failure(int err = errno) { return fail(AppError::io_errno(err)); }

}  // namespace

Result<std::uint64_t> file_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_failure();
    return static_cast<std::uint64_t>(st.st_size);
}

Status write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        // Without this, a write that takes nothing would repeat forever.
        if (n == 0) return fail(AppError::io("failed to write whole buffer"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

namespace {

// Read straight into the buffer its caller keeps: a file is never copied
// from one kind of buffer into another.
template <class Buffer>
Result<Buffer> read_whole_into(int fd, std::size_t cap, std::size_t spare = 0) {
    TF_TRY_ASSIGN(const std::uint64_t size, file_size(fd));
    if (size > cap) return os_failure(EFBIG);
    Buffer data;
    // Reserving before the resize puts the spare room into the one allocation.
    data.reserve(static_cast<std::size_t>(size) + spare);
    data.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    for (;;) {
        char extra;
        // Once the buffer is full, a one-byte probe past its end tells end of file from growth:
        // for 10 bytes, it reads at offset 10.
        const bool full = got == data.size();
        const ssize_t n = full ? ::pread(fd, &extra, 1, static_cast<off_t>(got))
                               : ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (n == 0) break;
        if (full) return fail(AppError::io("file changed while it was read"));
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank after it was measured ends early; the unread tail is cut off.
    data.resize(got);
    return data;
}

}  // namespace

Result<std::string> read_whole_file(int fd, std::size_t cap) { return read_whole_into<std::string>(fd, cap); }

Result<std::vector<std::uint8_t>> read_whole_file_bytes(int fd, std::size_t cap, std::size_t spare) {
    return read_whole_into<std::vector<std::uint8_t>>(fd, cap, spare);
}

}  // namespace tf
