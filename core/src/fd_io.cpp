#include "fd_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace tf
