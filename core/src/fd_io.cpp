#include "fd_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace tf {

Status write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::io_errno(errno));
        }
        if (n == 0) return fail(AppError::io("failed to write whole buffer"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status sync_folder(int dir) {
    Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return fail(AppError::io_errno(errno));
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(AppError::io_errno(errno));
    return {};
}

Result<std::string> read_whole_file(int fd, std::size_t cap) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(AppError::io_errno(errno));
    if (static_cast<std::uint64_t>(st.st_size) > cap) return fail(AppError::io_errno(EFBIG));
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // Grown since: read on, within the cap.
            if (data.size() >= cap) {
                char extra;
                const ssize_t n = ::pread(fd, &extra, 1, static_cast<off_t>(got));
                if (n == 0) break;
                if (n < 0 && errno == EINTR) continue;
                return fail(n < 0 ? AppError::io_errno(errno) : AppError::io_errno(EFBIG));
            }
            data.resize(std::min(cap, std::max<std::size_t>(4096, data.size() * 2)));
        }
        const ssize_t n = ::pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::io_errno(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

}  // namespace tf
