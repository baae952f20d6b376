/*
 * Keeps a table of open font descriptors and serves later opens from it inside a SIGSYS handler.
 * open_font_files() fills and sorts the table while files can still be opened, and
 * answer_opens_with_font_files() installs on_stopped_call(). That handler takes the arguments of
 * the stopped call from the saved registers, gets a duplicate descriptor from open_font() and
 * stores the result in the register where the caller looks for it. The table must be complete
 * before the first stopped call, since the handler searches it without a lock.
 */
#include "font_files.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace tf::decoder {
namespace {

struct FontFile {
    // Must match an open byte for byte; another spelling of the same path is refused.
    std::string path;
    // Stays open in the table; readers get duplicates and may close them.
    int fd;
};

// Sorted by path; written once before the filter, only read afterwards.
std::vector<FontFile>& font_files() {
    static std::vector<FontFile> files;
    return files;
}

// A descriptor of the font at `path` opened for reading, or -errno. Runs in
// a signal handler: no allocation, no lock.
long open_font(const char* path, long flags) {
    // On Linux O_TMPFILE includes the O_DIRECTORY bit, so opening with O_DIRECTORY is refused here
    // as well.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_TMPFILE)) != 0) return -EACCES;
    const std::string_view wanted(path);
    const auto& files = font_files();
    const auto it = std::lower_bound(files.begin(), files.end(), wanted,
                                     [](const FontFile& f, std::string_view p) { return f.path < p; });
    if (it == files.end() || it->path != wanted) return -EACCES;
    const int fd = ::fcntl(it->fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (fd < 0) return -errno;
    // A copy shares its position with the kept descriptor: each reader starts at the top.
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

void on_stopped_call(int, siginfo_t* info, void* context) {
    // The handler can interrupt code that has yet to look at errno, so it leaves errno as it was.
    // The outcome travels in the result register: libc turns -EACCES there into -1 and sets errno
    // itself.
    const int saved = errno;
    auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* r = uc->uc_mcontext.gregs;
    // A stopped call that is not an open looks like one the kernel does not have.
    long result = -ENOSYS;
    if (info->si_syscall == SYS_openat)
        result = open_font(reinterpret_cast<const char*>(r[REG_RSI]), r[REG_RDX]);
    else if (info->si_syscall == SYS_open)
        result = open_font(reinterpret_cast<const char*>(r[REG_RDI]), r[REG_RSI]);
    r[REG_RAX] = result;
#elif defined(__aarch64__)
    // This architecture has no open call, only openat, with the path in x1 and the flags in x2.
    auto* r = uc->uc_mcontext.regs;
    long result = -ENOSYS;
    if (info->si_syscall == SYS_openat) result = open_font(reinterpret_cast<const char*>(r[1]), r[2]);
    r[0] = result;
#else
    (void)uc;
    (void)info;
#endif
    errno = saved;
}

}  // namespace

void open_font_files() {
    // As many descriptors as the system lets the worker have.
    rlimit nofile{};
    if (::getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur < nofile.rlim_max) {
        nofile.rlim_cur = nofile.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &nofile);
    }
    auto& files = font_files();
    FcFontSet* sets[] = {FcConfigGetFonts(nullptr, FcSetSystem), FcConfigGetFonts(nullptr, FcSetApplication)};
    for (FcFontSet* set : sets) {
        for (int k = 0; set && k < set->nfont; ++k) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[k], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
            std::string path(reinterpret_cast<const char*>(file));
            // A font collection is listed once for each face under the same path; one descriptor
            // is enough.
            if (std::ranges::any_of(files, [&](const FontFile& f) { return f.path == path; })) continue;
            // O_NONBLOCK keeps a path that is a FIFO from blocking the open. A file that fails to
            // open is left out, so later opens of it are refused.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) files.push_back({std::move(path), fd});
        }
    }
    // The binary search in open_font() depends on this order.
    std::ranges::sort(files, {}, &FontFile::path);
}

void answer_opens_with_font_files() {
    struct sigaction sa {};
    sa.sa_sigaction = on_stopped_call;
    sa.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSYS, &sa, nullptr);
}

}  // namespace tf::decoder
