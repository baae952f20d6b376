#include "sandbox.hpp"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tf::decoder {
namespace {

struct FilterRelease {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};

// What decoding needs once the libraries are started.
constexpr const char* kAllowed[] = {
    // the descriptors it holds: its socket, the file handed over, its own memory files
    "read", "readv", "pread64", "write", "writev", "lseek", "close", "fstat", "fcntl", "dup", "dup3",
    "recvmsg", "recvfrom", "sendmsg", "sendto", "poll", "ppoll",
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise",
    // threads and waiting
    "futex", "set_robust_list", "get_robust_list", "rseq", "sched_yield", "sched_getaffinity", "membarrier",
    "gettid", "getpid", "getuid", "geteuid", "getgid", "getegid",
    // signals (its own handlers and masks), time, randomness
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "alarm", "setitimer",
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time", "getrandom",
    "getrusage", "sysinfo", "uname",
    "exit", "exit_group",
};

int add(void* ctx, std::uint32_t action, const char* name, unsigned count = 0, const scmp_arg_cmp* args = nullptr) {
    const int nr = seccomp_syscall_resolve_name(name);
    if (nr == __NR_SCMP_ERROR) return 0;  // not a call of this architecture
    return seccomp_rule_add_array(ctx, action, nr, count, args);
}

}  // namespace

std::optional<std::string> enter_sandbox() {
    // Refused calls fail with EPERM, so a library that tries one gets an
    // error it can answer instead of a dead process.
    std::unique_ptr<void, FilterRelease> ctx(seccomp_init(SCMP_ACT_ERRNO(EPERM)));
    if (!ctx) return "seccomp cannot be set up";
    int rc = 0;
    for (const char* name : kAllowed)
        if ((rc = add(ctx.get(), SCMP_ACT_ALLOW, name)) < 0) break;
    // Status of a held descriptor only, never of a path. The C library's
    // fstat asks with an empty path and AT_EMPTY_PATH, but the filter sees
    // only the path's address, not its text: the call stops in the worker's
    // handler, which serves an empty path and refuses any other
    // (library_files.hpp). statx fails as a kernel without it would; the C
    // library then falls back to newfstatat.
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_TRAP, "newfstatat");
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), "statx");
    // Threads, never processes.
    const scmp_arg_cmp thread[] = {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)};
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_ALLOW, "clone", 1, thread);
    // clone3 hides its flags from the filter; without it the C library
    // falls back to clone.
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_ERRNO(ENOSYS), "clone3");
    // Signals to its own threads only (abort, the C library's thread calls).
    const scmp_arg_cmp self[] = {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))};
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_ALLOW, "tgkill", 1, self);
    // Reading its own limits, never changing them.
    const scmp_arg_cmp read_only[] = {SCMP_A2(SCMP_CMP_EQ, 0)};
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_ALLOW, "prlimit64", 1, read_only);
    // Opens stop in the worker's own handler, which answers the library
    // files it opened before (library_files.hpp) and refuses everything else.
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_TRAP, "open");
    if (rc >= 0) rc = add(ctx.get(), SCMP_ACT_TRAP, "openat");
    if (rc < 0) return std::string("seccomp rule: ") + strerror(-rc);
    if ((rc = seccomp_load(ctx.get())) < 0) return std::string("seccomp: ") + strerror(-rc);
    return std::nullopt;
}

}  // namespace tf::decoder
