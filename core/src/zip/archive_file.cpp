#include "zip/archive_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "atomic_file.hpp"
#include "text.hpp"

namespace tf::zip {
namespace {

// Every file system takes names of 255 bytes; the hidden temporary adds a
// "." before the chosen name and "." with 16 hex digits and ".tmp" after it.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kHiddenPart = 1 + 1 + 16 + 4;

// The hidden temporary's name up to its unique part: the chosen name cut,
// where it is long, so that the whole still fits in a name.
std::string hidden_stem(std::string_view target) {
    return "." + std::string(utf8_prefix(target, kMaxName - kHiddenPart)) + ".";
}

// Hidden: in the person's own folder, a save cut short by a crash leaves no
// file beside their backups that looks like one of them.
std::string hidden_temp_name(std::string_view target, std::string_view unique) {
    return hidden_stem(target) + std::string(unique) + ".tmp";
}

bool is_hidden_temp_of(std::string_view name, std::string_view target) {
    const std::string stem = hidden_stem(target);
    return name.size() == stem.size() + 16 + 4 && name.starts_with(stem) && is_temporary_name(name);
}

// What saves to this very name that a kill cut short left beside it: where
// the file system has no files without a name (exFAT, FAT, many NAS shares)
// each of them leaves its hidden temporary, which no later save would ever
// reuse. The folder is the person's, so only what a save to this name makes
// goes: a regular file of this user, of exactly that name's form, last
// written before `stale_before`, when no save still running can own it.
// Best effort: what cannot be looked at or removed stays.
void remove_stale_hidden_temporaries(int folder, std::string_view target, TimePoint stale_before) {
    Fd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.ok()) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing.get()), ::closedir);
    if (!dir) return;
    (void)listing.release();
    const int fd = ::dirfd(dir.get());
    while (const dirent* e = ::readdir(dir.get())) {
        if (!is_hidden_temp_of(e->d_name, target)) continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const auto written = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (written < stale_before) (void)::unlinkat(fd, e->d_name, 0);
    }
}

}  // namespace

Status write_archive_file(const Path& chosen, ArchiveWriter archive, TimePoint stale_before) {
    Path target = chosen;
    std::error_code ec;
    if (std::filesystem::is_symlink(chosen, ec)) {
        target = std::filesystem::weakly_canonical(chosen, ec);
        if (ec) return fail(AppError::io(ec));
    }
    const Path dir = target.has_parent_path() ? target.parent_path() : Path(".");
    Fd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return fail(AppError::io_errno(errno));
    const std::string name = target.filename().native();
    remove_stale_hidden_temporaries(folder.get(), name, stale_before);
    TF_TRY_ASSIGN(AtomicFile file, AtomicFile::create(std::move(folder), name, hidden_temp_name));
    TF_TRY(std::move(archive).finish([&file](std::string_view bytes) { return file.write(bytes); }));
    TF_TRY(file.place());
    // The archive is in place; a folder that cannot be flushed fails no save.
    (void)sync_folder(file.folder());
    return {};
}

}  // namespace tf::zip
