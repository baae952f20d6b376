#include "fd_io.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace tf {
namespace {

std::unexpected<AppError> os_failure(int err = errno) { return fail(AppError::io_errno(err)); }

// Random, so two writers of one file, in this process or another, never
// meet on one temporary name; creating it exclusively settles the rare tie.
std::string unique_part() {
    std::array<unsigned char, 8> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string hex;
    for (unsigned char b : bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace

Status write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (n == 0) return fail(AppError::io("failed to write whole buffer"));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Status sync_folder(int dir) {
    Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_failure();
    return {};
}

namespace {

// Read straight into the buffer its caller keeps: a file is never copied
// from one kind of buffer into another.
template <class Buffer>
Result<Buffer> read_whole_into(int fd, std::size_t cap) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_failure();
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > cap) return os_failure(EFBIG);
    Buffer data(static_cast<std::size_t>(size), 0);
    std::size_t got = 0;
    for (;;) {
        char extra;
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
    data.resize(got);
    return data;
}

}  // namespace

Result<std::string> read_whole_file(int fd, std::size_t cap) { return read_whole_into<std::string>(fd, cap); }

Result<std::vector<std::uint8_t>> read_whole_file_bytes(int fd, std::size_t cap) {
    return read_whole_into<std::vector<std::uint8_t>>(fd, cap);
}

Result<AtomicFile> AtomicFile::create(Fd dir, std::string target, TempName temp_name) {
    struct stat old {};
    const bool replaces =
        ::fstatat(dir.get(), target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0;; ++attempt) {
        std::string name = temp_name(target, unique_part());
        Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.ok()) {
            if (errno == EEXIST && attempt < 8) continue;
            return os_failure();
        }
        AtomicFile created(std::move(dir), std::move(name), std::move(target), std::move(file));
        if (replaces && ::fchmod(created.file_.get(), old.st_mode & 07777) != 0)
            return created.abandon(AppError::io_errno(errno));
        return created;
    }
}

AtomicFile::AtomicFile(Fd dir, std::string temp_name, std::string target_name, Fd file)
    : dir_(std::move(dir)), temp_name_(std::move(temp_name)), target_name_(std::move(target_name)),
      file_(std::move(file)) {}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : dir_(std::move(o.dir_)), temp_name_(std::move(o.temp_name_)), target_name_(std::move(o.target_name_)),
      file_(std::move(o.file_)), open_(std::exchange(o.open_, false)) {}

// No later writer would ever reuse the temporary's random name, so nothing
// but its own writer can take it away.
AtomicFile::~AtomicFile() {
    if (open_) ::unlinkat(dir_.get(), temp_name_.c_str(), 0);
}

std::unexpected<AppError> AtomicFile::abandon(AppError e) {
    if (open_) ::unlinkat(dir_.get(), temp_name_.c_str(), 0);
    open_ = false;
    return fail(std::move(e));
}

Status AtomicFile::write(std::string_view bytes) {
    if (!open_) return os_failure(EBADF);
    if (auto w = write_all(file_.get(), bytes); !w) return abandon(std::move(w).error());
    return {};
}

Status AtomicFile::place() {
    if (!open_) return os_failure(EBADF);
    if (::fsync(file_.get()) != 0) return abandon(AppError::io_errno(errno));
    if (file_.close() != 0) return abandon(AppError::io_errno(errno));
    if (::renameat(dir_.get(), temp_name_.c_str(), dir_.get(), target_name_.c_str()) != 0)
        return abandon(AppError::io_errno(errno));
    open_ = false;
    return {};
}

Status AtomicFile::commit() {
    TF_TRY(place());
    return sync_folder(dir_.get());
}

}  // namespace tf
