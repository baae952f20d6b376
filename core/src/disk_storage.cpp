#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fd_io.hpp"
#include "storage.hpp"
#include "text.hpp"

namespace tf {
namespace {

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

// The components of p below root, or nothing when p is not below it. Command
// paths are the root joined with names, so the root is a plain prefix.
std::optional<std::vector<std::string>> below(const Path& root, const Path& p) {
    std::string_view r = root.native(), q = p.native();
    while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
    if (!q.starts_with(r) || q.size() == r.size() || (q[r.size()] != '/' && r != "/")) return std::nullopt;
    std::vector<std::string> parts;
    for (std::string_view rest = q.substr(r.size()); !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.emplace_back(part);
    }
    if (parts.empty()) return std::nullopt;  // the root itself is the user's path
    return parts;
}

// Opens name inside dir with flags and no link followed: a link there is
// "Too many levels of symbolic links", as openat2 has it, also for a folder.
Result<Fd> open_no_link(int dir, const std::string& name, int flags, mode_t mode = 0) {
    Fd fd(::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.ok()) return fd;
    const int err = errno;
    struct stat st {};
    if (err == ENOTDIR && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return os_failure(ELOOP);
    return os_failure(err);
}

// One folder after the other, for kernels without openat2 (or where it is
// filtered out).
Result<Fd> walk_beneath(Fd dir, const std::vector<std::string>& parts, std::size_t count, int flags, mode_t mode) {
    for (std::size_t k = 0; k + 1 < count; ++k) {
        TF_TRY_ASSIGN(Fd next, open_no_link(dir.get(), parts[k], O_PATH | O_DIRECTORY));
        dir = std::move(next);
    }
    return open_no_link(dir.get(), parts[count - 1], flags, mode);
}

long openat2_call(int dir, const std::string& path, int flags, mode_t mode, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = resolve;
    return ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
}

// Opens root/parts[0]/.../parts[count-1] with `flags`, never through a link
// (a link anywhere on the way, the end included, is "Too many levels of
// symbolic links"); count 0 is the root folder itself.
Result<Fd> open_beneath(const Path& root, const std::vector<std::string>& parts, std::size_t count, int flags,
                        mode_t mode = 0) {
    if (count == 0) return open_folder(root);
    std::string rel;
    for (std::size_t k = 0; k < count; ++k) {
        if (k) rel += '/';
        rel += parts[k];
    }
    // Most roots hold no link themselves: then one call refusing every link
    // on the whole path does it. Otherwise (or when it meets one) the root is
    // opened as the user named it and the rest is resolved beneath it.
    long fd = openat2_call(AT_FDCWD, (root / rel).native(), flags, mode, RESOLVE_NO_SYMLINKS);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    const bool have_openat2 = errno != ENOSYS && errno != EPERM;
    if (have_openat2 && errno != ELOOP) return os_failure();
    TF_TRY_ASSIGN(Fd dir, open_folder(root));
    if (have_openat2) {
        fd = openat2_call(dir.get(), rel, flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
        if (fd >= 0) return Fd(static_cast<int>(fd));
        return os_failure();
    }
    return walk_beneath(std::move(dir), parts, count, flags, mode);
}

Result<Place> place_of(const std::optional<Path>& root, const Path& p) {
    if (root) {
        if (auto parts = below(*root, p)) {
            TF_TRY_ASSIGN(Fd dir, open_beneath(*root, *parts, parts->size() - 1, O_PATH | O_DIRECTORY));
            return Place{std::move(dir), parts->back()};
        }
    }
    TF_TRY_ASSIGN(Fd dir, open_folder(p.parent_path()));
    return Place{std::move(dir), p.filename().native()};
}

// Opens p itself: below a bound root never through a link, elsewhere as given.
Result<Fd> open_path(const std::optional<Path>& root, const Path& p, int flags, mode_t mode = 0) {
    if (root) {
        if (auto parts = below(*root, p)) return open_beneath(*root, *parts, parts->size(), flags, mode);
    }
    Fd fd(::open(p.c_str(), flags | O_CLOEXEC, mode));
    if (!fd.ok()) return os_failure();
    return fd;
}

// A link at the place itself is followed only outside a bound root.
int leaf_nofollow(const std::optional<Path>& root, const Path& p) {
    return root && below(*root, p) ? O_NOFOLLOW : 0;
}

// Non-blocking, so opening a FIFO returns at once instead of waiting for the
// other end; the kind is checked before any byte moves.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY;

Result<Fd> regular(Result<Fd> opened, struct stat& st) {
    if (!opened) return opened;
    if (::fstat(opened->get(), &st) != 0) return os_failure();
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(st.st_mode)) return not_a_regular_file();
    return opened;
}

// A regular file whole.
Result<std::string> read_regular(Result<Fd> opened, std::size_t cap) {
    struct stat st {};
    TF_TRY_ASSIGN(Fd fd, regular(std::move(opened), st));
    return read_whole_file(fd.get(), cap);
}

// The workspace's temporaries: see temp_path_for.
std::string workspace_temp_name(std::string_view target, std::string_view unique) {
    return temp_path_for(Path(std::string(target)), unique).native();
}

// Calls visit(folder_fd, name, is_dir) for each entry of the open folder but
// "." and "..", until it fails; the folder is closed on return. A link is
// never a folder: the entry's own type tells, or where the file system
// leaves it unknown, the entry's status without following it.
template <class Visit>
Status each_entry(Fd folder, Visit visit) {
    DIR* dir = ::fdopendir(folder.get());
    if (!dir) return os_failure();
    const int dfd = folder.release();
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0) return os_failure();
            return {};
        }
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
            is_dir = S_ISDIR(st.st_mode);
        }
        TF_TRY(visit(dfd, e->d_name, is_dir));
    }
}

// Removes a folder's contents through descriptors, so a link met on the way
// is removed itself and never followed.
Status remove_tree(int parent, const char* name) {
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    TF_TRY(each_entry(std::move(fd), [](int dir, const char* entry, bool is_dir) -> Status {
        if (is_dir) return remove_tree(dir, entry);
        if (::unlinkat(dir, entry, 0) != 0) return os_failure();
        return {};
    }));
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return os_failure();
    return {};
}

// What remove_tree would meet: a folder it cannot open or list, and one
// with entries whose removal it may not make.
Status check_tree(int parent, const char* name) {
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return os_failure();
    bool first = true;
    return each_entry(std::move(fd), [&first](int dir, const char* entry, bool is_dir) -> Status {
        if (std::exchange(first, false) && ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return os_failure();
        if (is_dir) return check_tree(dir, entry);
        return {};
    });
}

}  // namespace

Path temp_path_for(const Path& target, std::string_view unique) {
    const std::string name = target.filename().native();
    auto dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    return target.parent_path() / (stem + "." + std::string(unique) + ".tmp");
}

bool is_temporary_name(std::string_view name) {
    constexpr std::size_t kUnique = 16;
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + 1 + kUnique + kEnd.size() || !name.ends_with(kEnd)) return false;
    const std::string_view unique = name.substr(name.size() - kEnd.size() - kUnique, kUnique);
    if (name[name.size() - kEnd.size() - kUnique - 1] != '.') return false;
    return std::ranges::all_of(unique, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

DiskStorage::DiskStorage(Path root) : root_(std::move(root)) {}

std::shared_ptr<const Storage> disk_storage_for(const Path& root) { return std::make_shared<DiskStorage>(root); }

Result<std::string> DiskStorage::read_to_string(const Path& p) const {
    TF_TRY_ASSIGN(std::string data, read_regular(open_path(root_, p, O_RDONLY | kOpenFlags), kMaxRecordBytes));
    if (!is_valid_utf8(data)) return fail(AppError::io("stream did not contain valid UTF-8"));
    return data;
}

Result<Bytes> DiskStorage::read(const Path& p) const {
    struct stat st {};
    TF_TRY_ASSIGN(Fd fd, regular(open_path(root_, p, O_RDONLY | kOpenFlags), st));
    return read_whole_file_bytes(fd.get(), SIZE_MAX);
}

Result<Fd> DiskStorage::open_read(const Path& p) const {
    struct stat st {};
    return regular(open_path(root_, p, O_RDONLY | kOpenFlags), st);
}

Status DiskStorage::write(const Path& p, std::string_view bytes) const {
    struct stat st {};
    TF_TRY_ASSIGN(Fd fd, regular(open_path(root_, p, O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666), st));
    TF_TRY(write_all(fd.get(), bytes));
    if (fd.close() != 0) return os_failure();
    return {};
}

Result<AtomicFile> DiskStorage::open_atomic(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    return AtomicFile::create(std::move(at.dir), std::move(at.name), workspace_temp_name);
}

Status DiskStorage::write_atomic(const Path& p, std::string_view bytes) const {
    TF_TRY_ASSIGN(AtomicFile file, DiskStorage::open_atomic(p));
    TF_TRY(file.write(bytes));
    return file.commit();
}

Result<bool> DiskStorage::exists(const Path& p) const {
    const bool bound = leaf_nofollow(root_, p) != 0;
    auto absent = [bound](const AppError& e) {
        return e == AppError::io_errno(ENOENT) || e == AppError::io_errno(ENOTDIR) ||
               e == AppError::io_errno(ENAMETOOLONG) || (bound && e == AppError::io_errno(ELOOP));
    };
    auto at = place_of(root_, p);
    if (!at) {
        if (absent(at.error())) return false;
        return fail(at.error());
    }
    struct stat st {};
    if (::fstatat(at->dir.get(), at->name.c_str(), &st, bound ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG) return false;
        return os_failure(err);
    }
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
        TF_TRY_ASSIGN(Fd next, open_no_link(dir.get(), part, O_PATH | O_DIRECTORY));
        dir = std::move(next);
    }
    return {};
}

Result<std::vector<DirEntry>> DiskStorage::read_dir(const Path& p) const {
    TF_TRY_ASSIGN(Fd fd, open_path(root_, p, O_RDONLY | O_DIRECTORY));
    std::vector<DirEntry> entries;
    TF_TRY(each_entry(std::move(fd), [&](int, std::string_view name, bool is_dir) -> Status {
        entries.push_back({p / std::string(name), lossy_utf8(name), is_dir});
        return {};
    }));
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

Status DiskStorage::remove_empty_dir(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    if (::unlinkat(at.dir.get(), at.name.c_str(), AT_REMOVEDIR) != 0) return os_failure();
    return {};
}

Status DiskStorage::check_removable(const Path& p) const {
    TF_TRY_ASSIGN(Place at, place_of(root_, p));
    struct stat st {};
    if (::fstatat(at.dir.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_failure();
    if (!S_ISDIR(st.st_mode)) return os_failure(ENOTDIR);
    if (::faccessat(at.dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return os_failure();
    return check_tree(at.dir.get(), at.name.c_str());
}

Status DiskStorage::rename_new(const Path& from, const Path& to) const {
    TF_TRY_ASSIGN(Place src, place_of(root_, from));
    TF_TRY_ASSIGN(Place dst, place_of(root_, to));
    if (::renameat2(src.dir.get(), src.name.c_str(), dst.dir.get(), dst.name.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL) return os_failure();
    // A file system without the flag: the names moved to are fresh ones,
    // so a look first is as good.
    struct stat st {};
    if (::fstatat(dst.dir.get(), dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return os_failure(EEXIST);
    if (::renameat(src.dir.get(), src.name.c_str(), dst.dir.get(), dst.name.c_str()) != 0) return os_failure();
    return {};
}

Status DiskStorage::copy(const Path& from, const Path& to) const {
    struct stat st {};
    TF_TRY_ASSIGN(Fd src, regular(open_path(root_, from, O_RDONLY | kOpenFlags), st));
    TF_TRY_ASSIGN(AtomicFile dst, DiskStorage::open_atomic(to));
    std::array<char, 1 << 16> buf;
    for (;;) {
        ssize_t n = ::read(src.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (n == 0) break;
        TF_TRY(dst.write(std::string_view(buf.data(), static_cast<std::size_t>(n))));
    }
    return dst.commit();
}

std::optional<std::chrono::system_clock::time_point> DiskStorage::modified_time(const Path& p) const {
    auto at = place_of(root_, p);
    if (!at) return std::nullopt;
    struct stat st {};
    if (::fstatat(at->dir.get(), at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
        return std::nullopt;
    using std::chrono::system_clock;
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace tf
