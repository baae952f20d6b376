#include "zip/archive_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "atomic_file.hpp"

namespace tf::zip {
namespace {

// Hidden: in the person's own folder, a save cut short by a crash leaves no
// file beside their backups that looks like one of them.
std::string hidden_temp_name(std::string_view target, std::string_view unique) {
    return "." + std::string(target) + "." + std::string(unique) + ".tmp";
}

}  // namespace

Status write_archive_file(const Path& chosen, ArchiveWriter archive) {
    Path target = chosen;
    std::error_code ec;
    if (std::filesystem::is_symlink(chosen, ec)) {
        target = std::filesystem::weakly_canonical(chosen, ec);
        if (ec) return fail(AppError::io(ec));
    }
    const Path dir = target.has_parent_path() ? target.parent_path() : Path(".");
    Fd folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok()) return fail(AppError::io_errno(errno));
    TF_TRY_ASSIGN(AtomicFile file, AtomicFile::create(std::move(folder), target.filename().native(), hidden_temp_name));
    TF_TRY(std::move(archive).finish([&file](std::string_view bytes) { return file.write(bytes); }));
    TF_TRY(file.place());
    // The archive is in place; a folder that cannot be flushed fails no save.
    (void)sync_folder(file.folder());
    return {};
}

}  // namespace tf::zip
