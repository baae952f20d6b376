#include "atomic_file.hpp"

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

std::unexpected<AppError> os_failure(int err = errno) { return fail(AppError::io_errno(err)); }

}  // namespace

// Random, so two writers of one file, in this process or another, never
// meet on one temporary name; creating it exclusively settles the rare tie.
std::string unique_name_part() {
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

Status sync_folder(int dir) {
    Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_failure();
    return {};
}

namespace {

std::atomic<bool> named_only{false};

// A file without a name is given one through its /proc link, which needs no
// privilege (linkat with AT_EMPTY_PATH does); without /proc, temporaries
// are named from the start.
bool anonymous_files_can_be_named() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// What fchmod answers on a file system that keeps no modes of its own (a
// FAT or exFAT card through FUSE, many phone and cloud mounts): there the
// file keeps the mode the mount gives every file, and is written all the
// same. Any other failure is the write's.
bool keeps_no_modes(int err) { return err == ENOSYS || err == EPERM || err == EOPNOTSUPP; }

// What an open with O_TMPFILE answers on a file system (or kernel) that has
// no files without a name; any other failure would meet a named temporary
// too.
bool refuses_anonymous(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

}  // namespace

void use_named_temporaries(bool named) { named_only = named; }

Result<AtomicFile> AtomicFile::create(Fd dir, std::string target, TempName temp_name) {
    struct stat old {};
    const bool replaces =
        ::fstatat(dir.get(), target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    auto created = [&](std::string named, Fd file) -> Result<AtomicFile> {
        AtomicFile made(std::move(dir), std::move(target), temp_name, std::move(named), std::move(file));
        if (replaces && ::fchmod(made.file_.get(), old.st_mode & 07777) != 0 && !keeps_no_modes(errno))
            return made.abandon(AppError::io_errno(errno));
        return made;
    };
    if (!named_only && anonymous_files_can_be_named()) {
        Fd file(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file.ok()) return created({}, std::move(file));
        if (!refuses_anonymous(errno)) return os_failure();
    }
    for (int attempt = 0;; ++attempt) {
        std::string name = temp_name(target, unique_name_part());
        Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.ok()) {
            if (errno == EEXIST && attempt < 8) continue;
            return os_failure();
        }
        return created(std::move(name), std::move(file));
    }
}

AtomicFile::AtomicFile(Fd dir, std::string target_name, TempName temp_name, std::string named, Fd file)
    : dir_(std::move(dir)), target_name_(std::move(target_name)), temp_name_(temp_name), named_(std::move(named)),
      file_(std::move(file)) {}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : dir_(std::move(o.dir_)), target_name_(std::move(o.target_name_)), temp_name_(o.temp_name_),
      named_(std::move(o.named_)), file_(std::move(o.file_)), open_(std::exchange(o.open_, false)) {}

// No later writer would ever reuse the temporary's random name, so nothing
// but its own writer can take it away. A file without a name goes with its
// descriptor.
AtomicFile::~AtomicFile() {
    if (open_) remove_named();
}

void AtomicFile::remove_named() const {
    if (!named_.empty()) ::unlinkat(dir_.get(), named_.c_str(), 0);
}

std::unexpected<AppError> AtomicFile::abandon(AppError e) {
    if (open_) remove_named();
    open_ = false;
    return fail(std::move(e));
}

int AtomicFile::link_as(const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    return ::linkat(AT_FDCWD, self.c_str(), dir_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
}

Status AtomicFile::write(std::string_view bytes) {
    if (!open_) return os_failure(EBADF);
    if (auto w = write_all(file_.get(), bytes); !w) return abandon(std::move(w).error());
    return {};
}

Status AtomicFile::place() {
    if (!open_) return os_failure(EBADF);
    if (::fsync(file_.get()) != 0) return abandon(AppError::io_errno(errno));
    if (named_.empty()) {
        // Where nothing stands yet, the file takes the target's name at once
        // and no temporary name is ever seen.
        if (link_as(target_name_) == 0) {
            // In place, its bytes on the disk since the flush; a close can
            // no longer say anything about them.
            open_ = false;
            (void)file_.close();
            return {};
        }
        if (errno != EEXIST) return abandon(AppError::io_errno(errno));
        for (int attempt = 0;; ++attempt) {
            std::string name = temp_name_(target_name_, unique_name_part());
            if (link_as(name) == 0) {
                named_ = std::move(name);
                break;
            }
            if (errno != EEXIST || attempt >= 8) return abandon(AppError::io_errno(errno));
        }
    }
    if (file_.close() != 0) return abandon(AppError::io_errno(errno));
    if (::renameat(dir_.get(), named_.c_str(), dir_.get(), target_name_.c_str()) != 0)
        return abandon(AppError::io_errno(errno));
    open_ = false;
    return {};
}

Status AtomicFile::commit() {
    TF_TRY(place());
    return sync_folder(dir_.get());
}

}  // namespace tf
