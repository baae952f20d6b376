#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>

#include "storage.hpp"
#include "text.hpp"

namespace tf {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now and reports the close's own failure.
    int close() { int r = ::close(fd_); fd_ = -1; return r; }

private:
    int fd_;
};

Result<std::string> read_all(const Path& p) {
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return fail(AppError::io_errno(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(AppError::io_errno(errno));
    if (S_ISDIR(st.st_mode)) return fail(AppError::io_errno(EISDIR));
    std::string data;
    data.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() + 8192);
        ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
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

Status write_fd_all(int fd, std::string_view bytes) {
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

// Writers of one temporary file take turns, so two replacements never write
// into the same temporary file at once (two targets that differ only in their
// last extension share one). Temporary paths are spread over a fixed set of
// locks; two paths sharing a lock only wait for each other.
std::mutex& lock_for(const Path& temp) {
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(temp.native()) % locks.size()];
}

Status sync_dir(const Path& dir) {
    Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return fail(AppError::io_errno(errno));
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return fail(AppError::io_errno(errno));
    return {};
}

}  // namespace

Path temp_path_for(const Path& target) {
    const std::string name = target.filename().native();
    auto dot = name.rfind('.');
    std::string tmp_name = (dot == std::string::npos || dot == 0) ? name + ".tmp"
                                                                  : name.substr(0, dot) + ".tmp";
    return target.parent_path() / tmp_name;
}

Result<std::string> DiskStorage::read_to_string(const Path& p) const {
    TF_TRY_ASSIGN(std::string data, read_all(p));
    if (!is_valid_utf8(data)) return fail(AppError::io("stream did not contain valid UTF-8"));
    return data;
}

Result<Bytes> DiskStorage::read(const Path& p) const {
    TF_TRY_ASSIGN(std::string data, read_all(p));
    return Bytes(data.begin(), data.end());
}

Status DiskStorage::write(const Path& p, std::string_view bytes) const {
    Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(AppError::io_errno(errno));
    TF_TRY(write_fd_all(fd.get(), bytes));
    if (fd.close() != 0) return fail(AppError::io_errno(errno));
    return {};
}

// The temporary file is flushed to the disk before it is renamed over the
// target, and the folder after, so a crash or power loss leaves either the
// old record or the new one, never an empty or half-written file.
Status DiskStorage::write_atomic(const Path& p, std::string_view bytes) const {
    const Path tmp = temp_path_for(p);
    std::lock_guard guard(lock_for(tmp));
    {
        Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd.ok()) return fail(AppError::io_errno(errno));
        TF_TRY(write_fd_all(fd.get(), bytes));
        if (::fsync(fd.get()) != 0) return fail(AppError::io_errno(errno));
        if (fd.close() != 0) return fail(AppError::io_errno(errno));
    }
    if (::rename(tmp.c_str(), p.c_str()) != 0) return fail(AppError::io_errno(errno));
    return sync_dir(p.parent_path());
}

bool DiskStorage::exists(const Path& p) const {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

Status DiskStorage::create_dir_all(const Path& p) const {
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
}

Result<std::vector<DirEntry>> DiskStorage::read_dir(const Path& p) const {
    DIR* dir = ::opendir(p.c_str());
    if (!dir) return fail(AppError::io_errno(errno));
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) return fail(AppError::io_errno(errno));
            break;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        bool is_dir;
        if (e->d_type == DT_DIR) is_dir = true;
        else if (e->d_type != DT_UNKNOWN) is_dir = false;  // DT_LNK included: links are not folders
        else {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(AppError::io_errno(errno));
            is_dir = S_ISDIR(st.st_mode);
        }
        entries.push_back({p / std::string(name), lossy_utf8(name), is_dir});
    }
    return entries;
}

Status DiskStorage::remove_file(const Path& p) const {
    if (::unlink(p.c_str()) != 0) return fail(AppError::io_errno(errno));
    return {};
}

Status DiskStorage::remove_dir_all(const Path& p) const {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return fail(AppError::io_errno(errno));
    if (!S_ISDIR(st.st_mode)) return fail(AppError::io_errno(ENOTDIR));
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
}

Status DiskStorage::copy(const Path& from, const Path& to) const {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
}

}  // namespace tf
