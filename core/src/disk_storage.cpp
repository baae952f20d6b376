#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "storage.hpp"
#include "text.hpp"

namespace tf {
namespace {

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

std::unexpected<AppError> os_failure(int err = errno) { return fail(AppError::io_errno(err)); }

// A FIFO would block the reader (on the window's thread) until some writer
// came; a device or socket holds no record either.
std::unexpected<AppError> not_a_regular_file() { return fail(AppError::io("not a regular file")); }

// Where an operation happens: an open folder and a name inside it. Every
// later step goes through the folder's descriptor, so nothing is looked up
// by path twice.
struct Place {
    Fd dir;
    std::string name;
};

// The folder at p, following links (the user's own path to the workspace).
Result<Fd> open_folder(const Path& p) {
    Fd fd(::open(p.empty() ? "." : p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    return fd;
}

// A folder inside dir that must be a real folder: a link is "Not a directory".
Result<Fd> open_subfolder(const Fd& dir, const std::string& name) {
    Fd fd(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    return fd;
}

// The components of p below root, or nothing when p is not below it.
std::optional<std::vector<std::string>> below(const Path& root, const Path& p) {
    const Path r = root.lexically_normal(), q = p.lexically_normal();
    auto ri = r.begin(), qi = q.begin();
    for (; ri != r.end(); ++ri, ++qi) {
        if (ri->empty() && std::next(ri) == r.end()) break;  // a trailing separator
        if (qi == q.end() || *ri != *qi) return std::nullopt;
    }
    std::vector<std::string> parts;
    for (; qi != q.end(); ++qi) {
        if (qi->empty() || *qi == ".") continue;
        if (*qi == "..") return std::nullopt;
        parts.push_back(qi->native());
    }
    if (parts.empty()) return std::nullopt;  // the root itself is the user's path
    return parts;
}

// Opens the first `count` folders of parts from the root down, following no
// link.
Result<Fd> walk(const Path& root, const std::vector<std::string>& parts, std::size_t count) {
    TF_TRY_ASSIGN(Fd dir, open_folder(root));
    for (std::size_t k = 0; k < count; ++k) {
        TF_TRY_ASSIGN(Fd next, open_subfolder(dir, parts[k]));
        dir = std::move(next);
    }
    return dir;
}

Result<Place> place_of(const std::optional<Path>& root, const Path& p) {
    if (root) {
        if (auto parts = below(*root, p)) {
            TF_TRY_ASSIGN(Fd dir, walk(*root, *parts, parts->size() - 1));
            return Place{std::move(dir), parts->back()};
        }
    }
    TF_TRY_ASSIGN(Fd dir, open_folder(p.parent_path()));
    return Place{std::move(dir), p.filename().native()};
}

// A link at the place itself is followed only outside a bound root.
int leaf_nofollow(const std::optional<Path>& root, const Path& p) {
    return root && below(*root, p) ? O_NOFOLLOW : 0;
}

Result<Fd> open_regular(const Place& at, int flags, mode_t mode, struct stat& st) {
    // Non-blocking, so opening a FIFO returns at once instead of waiting for
    // the other end; the kind is checked before any byte moves.
    Fd fd(::openat(at.dir.get(), at.name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd.ok()) return os_failure();
    if (::fstat(fd.get(), &st) != 0) return os_failure();
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(st.st_mode)) return not_a_regular_file();
    return fd;
}

// Reads a regular file whole into one buffer of its size. Records are only
// ever replaced by renaming, never grown in place, so a file that grows
// while it is read is refused rather than chased.
Result<std::string> read_all(const Place& at, int nofollow, std::size_t cap) {
    struct stat st {};
    TF_TRY_ASSIGN(Fd fd, open_regular(at, O_RDONLY | nofollow, 0, st));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > cap) return os_failure(EFBIG);
    std::string data(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    for (;;) {
        char extra;
        const bool full = got == data.size();
        ssize_t n = full ? ::read(fd.get(), &extra, 1) : ::read(fd.get(), data.data() + got, data.size() - got);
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

Status write_fd_all(int fd, std::string_view bytes) {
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

Status sync_folder(const Fd& dir) {
    Fd fd(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return os_failure();
    return {};
}

// Random, so two writers of one record, in this process or another, never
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

// Created exclusively (never through a link or over another writer's file)
// with the mode of the file it will replace, or the default one.
Result<std::pair<Fd, std::string>> create_temporary(const Place& at) {
    struct stat old {};
    const bool replaces = ::fstatat(at.dir.get(), at.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(old.st_mode);
    for (int attempt = 0;; ++attempt) {
        std::string name = temp_path_for(at.name, unique_part()).native();
        Fd fd(::openat(at.dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd.ok()) {
            if (errno == EEXIST && attempt < 8) continue;
            return os_failure();
        }
        if (replaces && ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
            const int err = errno;
            ::unlinkat(at.dir.get(), name.c_str(), 0);
            return os_failure(err);
        }
        return std::pair{std::move(fd), std::move(name)};
    }
}

// Removes a folder's contents through descriptors, so a link met on the way
// is removed itself and never followed.
Status remove_tree(int parent, const char* name) {
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return os_failure();
    const int dfd = fd.release();
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) return os_failure();
            break;
        }
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
            is_dir = S_ISDIR(st.st_mode);
        }
        if (is_dir) TF_TRY(remove_tree(dfd, e->d_name));
        else if (::unlinkat(dfd, e->d_name, 0) != 0) return os_failure();
    }
    guard.reset();
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return os_failure();
    return {};
}

}  // namespace

Path temp_path_for(const Path& target, std::string_view unique) {
    const std::string name = target.filename().native();
    auto dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    return target.parent_path() / (stem + "." + std::string(unique) + ".tmp");
}

DiskStorage::DiskStorage(Path root) : root_(std::move(root)) {}

Result<std::string> DiskStorage::read_to_string(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    TF_TRY_ASSIGN(std::string data, read_all(at, leaf_nofollow(root_, p), kMaxRecordBytes));
    if (!is_valid_utf8(data)) return fail(AppError::io("stream did not contain valid UTF-8"));
    return data;
}

Result<Bytes> DiskStorage::read(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    TF_TRY_ASSIGN(std::string data, read_all(at, leaf_nofollow(root_, p), SIZE_MAX));
    return Bytes(data.begin(), data.end());
}

Status DiskStorage::write(const Path& p, std::string_view bytes) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    struct stat st {};
    TF_TRY_ASSIGN(Fd fd, open_regular(at, O_WRONLY | O_CREAT | O_TRUNC | leaf_nofollow(root_, p), 0666, st));
    TF_TRY(write_fd_all(fd.get(), bytes));
    if (fd.close() != 0) return os_failure();
    return {};
}

// The temporary file is flushed to the disk before it is renamed over the
// target, and the folder after, so a crash or power loss leaves either the
// old record or the new one, never an empty or half-written file. Renaming
// replaces a link standing at the target; it never writes through it.
Status DiskStorage::write_atomic(const Path& p, std::string_view bytes) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    TF_TRY_ASSIGN(auto temp, create_temporary(at));
    auto& [fd, temp_name] = temp;
    // A failed replacement takes its own temporary file away: no later writer
    // would ever reuse the name.
    auto give_up = [&](std::unexpected<AppError> e) {
        ::unlinkat(at.dir.get(), temp_name.c_str(), 0);
        return e;
    };
    if (auto w = write_fd_all(fd.get(), bytes); !w) return give_up(fail(w.error()));
    if (::fsync(fd.get()) != 0) return give_up(os_failure());
    if (fd.close() != 0) return give_up(os_failure());
    if (::renameat(at.dir.get(), temp_name.c_str(), at.dir.get(), at.name.c_str()) != 0)
        return give_up(os_failure());
    return sync_folder(at.dir);
}

bool DiskStorage::exists(const Path& p) const {
    auto at = place_of(root_, p);
    if (!at) return false;
    struct stat st {};
    const int flags = leaf_nofollow(root_, p) ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(at->dir.get(), at->name.c_str(), &st, flags) != 0) return false;
    return !S_ISLNK(st.st_mode);
}

Status DiskStorage::create_dir_all(const Path& p) const {
    const auto parts = root_ ? below(*root_, p) : std::nullopt;
    if (!parts) {
        std::error_code ec;
        std::filesystem::create_directories(p, ec);
        if (ec) return fail(AppError::io(ec));
        return {};
    }
    TF_TRY(create_dir_all(*root_));
    TF_TRY_ASSIGN(Fd dir, open_folder(*root_));
    for (const std::string& part : *parts) {
        if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return os_failure();
        TF_TRY_ASSIGN(Fd next, open_subfolder(dir, part));
        dir = std::move(next);
    }
    return {};
}

Result<std::vector<DirEntry>> DiskStorage::read_dir(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    Fd fd(::openat(at.dir.get(), at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | leaf_nofollow(root_, p)));
    if (!fd.ok()) return os_failure();
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return os_failure();
    fd.release();
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) return os_failure();
            break;
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        bool is_dir;
        if (e->d_type == DT_DIR) is_dir = true;
        else if (e->d_type != DT_UNKNOWN) is_dir = false;  // DT_LNK included: links are not folders
        else {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
            is_dir = S_ISDIR(st.st_mode);
        }
        entries.push_back({p / std::string(name), lossy_utf8(name), is_dir});
    }
    return entries;
}

Status DiskStorage::remove_file(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    if (::unlinkat(at.dir.get(), at.name.c_str(), 0) != 0) return os_failure();
    return {};
}

Status DiskStorage::remove_dir_all(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    struct stat st {};
    if (::fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
    if (!S_ISDIR(st.st_mode)) return os_failure(ENOTDIR);
    return remove_tree(at.dir.get(), at.name.c_str());
}

Status DiskStorage::copy(const Path& from, const Path& to) const {
    TF_TRY_ASSIGN(Place src_at, place_of(root_, from));
    TF_TRY_ASSIGN(Place dst_at, place_of(root_, to));
    struct stat src_st {}, dst_st {};
    TF_TRY_ASSIGN(Fd src, open_regular(src_at, O_RDONLY | leaf_nofollow(root_, from), 0, src_st));
    TF_TRY_ASSIGN(Fd dst, open_regular(dst_at, O_WRONLY | O_CREAT | leaf_nofollow(root_, to), 0666, dst_st));
    // Truncating a file copied onto itself would lose it.
    if (src_st.st_dev == dst_st.st_dev && src_st.st_ino == dst_st.st_ino) return os_failure(EINVAL);
    if (::ftruncate(dst.get(), 0) != 0) return os_failure();
    std::array<char, 1 << 16> buf;
    for (;;) {
        ssize_t n = ::read(src.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (n == 0) break;
        TF_TRY(write_fd_all(dst.get(), std::string_view(buf.data(), static_cast<std::size_t>(n))));
    }
    if (dst.close() != 0) return os_failure();
    return {};
}

}  // namespace tf
