#include "library_files.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace tf::decoder {
namespace {

// Where poppler is built to find its encoding data (Debian's poppler-data).
constexpr const char* kPopplerData = "/usr/share/poppler";

struct LibraryFile {
    std::string path;
    int fd;
};

// Sorted by path; written once before the filter, only read afterwards.
std::vector<LibraryFile>& library_files() {
    static std::vector<LibraryFile> files;
    return files;
}

void add(std::string path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) library_files().push_back({std::move(path), fd});
}

// A descriptor of the file at `path` opened for reading, or -errno. Runs in
// a signal handler: no allocation, no lock.
long open_library_file(const char* path, long flags) {
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_TMPFILE)) != 0) return -EACCES;
    const std::string_view wanted(path);
    const auto& files = library_files();
    const auto it = std::lower_bound(files.begin(), files.end(), wanted,
                                     [](const LibraryFile& f, std::string_view p) { return f.path < p; });
    if (it == files.end() || it->path != wanted) return -EACCES;
    const int fd = ::fcntl(it->fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (fd < 0) return -errno;
    // A copy shares its position with the kept descriptor: each reader starts at the top.
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The status of descriptor `fd` when `path` is empty and AT_EMPTY_PATH is
// set (the C library's fstat), or -errno; never the status of a path. Runs
// in a signal handler.
long status_of_held_descriptor(long fd, const char* path, void* status, long flags) {
    if ((flags & AT_EMPTY_PATH) == 0 || path == nullptr || path[0] != '\0') return -EACCES;
    const long rc = ::syscall(SYS_fstat, fd, status);
    return rc < 0 ? -errno : rc;
}

void on_stopped_call(int, siginfo_t* info, void* context) {
    const int saved = errno;
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* r = uc->uc_mcontext.gregs;
    long result = -ENOSYS;
    if (info->si_syscall == SYS_openat)
        result = open_library_file(reinterpret_cast<const char*>(r[REG_RSI]), r[REG_RDX]);
    else if (info->si_syscall == SYS_open)
        result = open_library_file(reinterpret_cast<const char*>(r[REG_RDI]), r[REG_RSI]);
    else if (info->si_syscall == SYS_newfstatat)
        result = status_of_held_descriptor(r[REG_RDI], reinterpret_cast<const char*>(r[REG_RSI]),
                                           reinterpret_cast<void*>(r[REG_RDX]), r[REG_R10]);
    r[REG_RAX] = result;
#elif defined(__aarch64__)
    auto* r = uc->uc_mcontext.regs;
    long result = -ENOSYS;
    if (info->si_syscall == SYS_openat) result = open_library_file(reinterpret_cast<const char*>(r[1]), r[2]);
    else if (info->si_syscall == SYS_newfstatat)
        result = status_of_held_descriptor(static_cast<long>(r[0]), reinterpret_cast<const char*>(r[1]),
                                           reinterpret_cast<void*>(r[2]), static_cast<long>(r[3]));
    r[0] = result;
#else
    (void)uc;
    (void)info;
#endif
    errno = saved;
}

}  // namespace

void open_library_files() {
    // As many descriptors as the system lets the worker have.
    rlimit nofile{};
    if (::getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        nofile.rlim_cur = nofile.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &nofile);
    }
    std::vector<std::string> paths;
    FcFontSet* sets[] = {FcConfigGetFonts(nullptr, FcSetSystem), FcConfigGetFonts(nullptr, FcSetApplication)};
    for (FcFontSet* set : sets)
        for (int k = 0; set && k < set->nfont; ++k) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[k], FC_FILE, 0, &file) == FcResultMatch && file)
                paths.emplace_back(reinterpret_cast<const char*>(file));
        }
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(kPopplerData, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) paths.push_back(it->path().string());
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (std::string& p : paths) add(std::move(p));
}

void answer_opens_from_library_files() {
    struct sigaction sa {};
    sa.sa_sigaction = on_stopped_call;
    sa.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSYS, &sa, nullptr);
}

}  // namespace tf::decoder
