#pragma once
// tallyfold-driver as a process a test kills at a chosen point: requests go
// out and answers come back one line at a time over one socket, while a
// tracer counts every system call by which the driver changes the disk and,
// when asked, kills it with SIGKILL as its Nth such call begins, before the
// call takes effect.
//
// Why a tracer of our own and not strace --inject=...:signal=KILL:when=N:
// strace counts each system call apart and each thread apart, while the
// driver answers asynchronous commands on pool threads, and imports put
// files in place on threads of their own, so "the Nth fsync of whichever
// thread" names a different call from run to run. Here there is one count
// for the whole process, in the order the calls reach the kernel: N is the
// Nth change to the disk, and the kill comes before it. Threads that place
// files side by side may take turns differently between two runs; what
// round N leaves is then one of the states N-1 changes can leave, never
// anything else.
//
// What counts as a change: writes to regular files and the answer line on
// standard output (so that a kill can fall between finished work and its
// answer), flushes, truncations, and every call that makes, renames, links
// or removes a name. Writes to the decoder worker's socket, to pipes and to
// event descriptors change nothing on disk and do not count; the decoder
// worker itself is not traced (it is started with vfork, which is not
// followed), so only the driver's own calls count.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tf::test {

class KillableDriver {
public:
    // Starts the driver with `args`; with kill_at, it is killed as its
    // kill_at-th change to the disk begins (1 is the first).
    explicit KillableDriver(const std::vector<std::string>& args, std::optional<std::uint64_t> kill_at = std::nullopt)
        : kill_at_(kill_at) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        sock_ = Fd(ends[0]);
        std::promise<pid_t> started;
        auto pid = started.get_future();
        // The tracer must be the thread that forked: ptrace answers only it.
        tracer_ = std::thread([this, args, theirs = ends[1], started = std::move(started)]() mutable {
            trace(args, Fd(theirs), started);
        });
        try {
            pid_ = pid.get();
        } catch (...) {
            tracer_.join();
            throw;
        }
    }
    ~KillableDriver() {
        if (tracer_.joinable()) {
            // Through the pidfd: the driver may have ended and its number
            // gone to another process already.
            ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
            tracer_.join();
        }
    }
    KillableDriver(const KillableDriver&) = delete;
    KillableDriver& operator=(const KillableDriver&) = delete;

    pid_t pid() const { return pid_; }

    // Changes to the disk counted so far; every one, once wait() returned.
    // An answer line is counted before it is sent, so after reading an
    // answer this includes it and everything its command did before it.
    std::uint64_t changes() const { return changes_.load(); }

    // The system call the kill stopped, or empty when there was no kill;
    // known once wait() returned.
    const std::string& killed_at() const { return killed_at_; }

    bool send(std::string_view line) {
        std::string data = std::string(line) + "\n";
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(sock_.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next answer line; nullopt once the driver is gone.
    std::optional<std::string> read_line() {
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            char chunk[4096];
            ssize_t n = ::recv(sock_.get(), chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Ends the driver's input: it exits once every request is answered.
    void close_input() { ::shutdown(sock_.get(), SHUT_WR); }

    // Waits for the driver to end and gives its wait status.
    int wait() {
        if (tracer_.joinable()) tracer_.join();
        return status_;
    }

private:
    class Fd {
    public:
        explicit Fd(int fd = -1) : fd_(fd) {}
        ~Fd() { reset(); }
        Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
        Fd& operator=(Fd&& o) noexcept {
            if (this != &o) { reset(); fd_ = std::exchange(o.fd_, -1); }
            return *this;
        }
        int get() const { return fd_; }
        void reset() { if (fd_ >= 0) ::close(fd_); fd_ = -1; }

    private:
        int fd_;
    };

    // The name of a call that changes the disk, or nullptr. Writes count only
    // to regular files and to standard output.
    static const char* change_of(pid_t pid, const __ptrace_syscall_info& call) {
        const auto nr = static_cast<long>(call.entry.nr);
        const auto fd = static_cast<int>(call.entry.args[0]);
        switch (nr) {
        case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2: {
            if (fd == 1) return "answer";
            struct stat st {};
            const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            if (::stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
            return nr == SYS_write ? "write" : nr == SYS_pwrite64 ? "pwrite64" : "writev";
        }
        case SYS_openat: {
            const auto flags = static_cast<int>(call.entry.args[2]);
            if ((flags & O_TMPFILE) == O_TMPFILE || !(flags & (O_CREAT | O_TRUNC))) return nullptr;
            return "openat";
        }
        case SYS_fsync: return "fsync";
        case SYS_fdatasync: return "fdatasync";
        case SYS_sync_file_range: return "sync_file_range";
        case SYS_ftruncate: return "ftruncate";
        case SYS_fallocate: return "fallocate";
        case SYS_renameat: return "renameat";
        case SYS_renameat2: return "renameat2";
        case SYS_linkat: return "linkat";
        case SYS_unlinkat: return "unlinkat";
        case SYS_mkdirat: return "mkdirat";
        case SYS_symlinkat: return "symlinkat";
#ifdef SYS_rename  // the older calls, where the processor has them
        case SYS_rename: return "rename";
        case SYS_link: return "link";
        case SYS_unlink: return "unlink";
        case SYS_rmdir: return "rmdir";
        case SYS_mkdir: return "mkdir";
        case SYS_symlink: return "symlink";
        case SYS_creat: return "creat";
        case SYS_truncate: return "truncate";
        case SYS_open: {
            const auto flags = static_cast<int>(call.entry.args[1]);
            if ((flags & O_TMPFILE) == O_TMPFILE || !(flags & (O_CREAT | O_TRUNC))) return nullptr;
            return "open";
        }
#endif
        default: return nullptr;
        }
    }

    // Runs on the tracer thread: forks the driver, follows its threads from
    // one system call to the next, and reaps it.
    void trace(const std::vector<std::string>& args, Fd theirs, std::promise<pid_t>& started) {
        std::vector<std::string> all{TALLYFOLD_DRIVER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            started.set_exception(std::make_exception_ptr(std::runtime_error("fork failed")));
            return;
        }
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec. A process group
            // of its own lets the tracer wait for the driver's threads alone,
            // never for a child the test itself started.
            ::setpgid(0, 0);
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
            ::raise(SIGSTOP);
            ::dup2(theirs.get(), 0);
            ::dup2(theirs.get(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        theirs.reset();
        int status = 0;
        // The child's own stop, before exec: the options go on here.
        ::waitpid(pid, &status, __WALL);
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        started.set_value(pid);

        bool killed = false;
        for (;;) {
            const pid_t tid = ::waitpid(-pid, &status, __WALL);
            if (tid < 0) {
                if (errno == EINTR) continue;
                break;  // nothing left to wait for
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                if (tid == pid) {
                    status_ = status;
                    break;
                }
                continue;
            }
            if (!WIFSTOPPED(status)) continue;
            int deliver = 0;
            const int sig = WSTOPSIG(status);
            if (sig == (SIGTRAP | 0x80)) {
                __ptrace_syscall_info call{};
                if (!killed &&
                    ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof call), &call) > 0 &&
                    call.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    if (const char* change = change_of(pid, call)) {
                        const std::uint64_t n = changes_.fetch_add(1) + 1;
                        if (kill_at_ && n == *kill_at_) {
                            killed_at_ = change;
                            killed = true;
                            // The thread stays stopped at the call's entry; the
                            // kill ends it there, so the call never runs.
                            ::kill(pid, SIGKILL);
                            continue;
                        }
                    }
                }
            } else if (status >> 16 != 0) {
                // A new thread or the exec: nothing to pass on.
            } else if (sig != SIGSTOP) {
                deliver = sig;  // a real signal goes on to the driver
            }
            // A new thread starts with a SIGSTOP of the tracer's, which is
            // swallowed; the driver is never sent one otherwise.
            ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
        }
    }

    std::optional<std::uint64_t> kill_at_;
    std::atomic<std::uint64_t> changes_{0};
    std::string killed_at_;
    int status_ = 0;
    pid_t pid_ = -1;
    Fd pidfd_;
    Fd sock_;
    std::string buf_;
    std::thread tracer_;
};

// The kill points a crash test walks: every one from 1 to `total`, or, when
// TALLYFOLD_KILL_POINT is set, only that one, so that a round that failed
// (its trace names its point) runs again alone, the same way.
inline std::vector<std::uint64_t> kill_points(std::uint64_t total) {
    if (const char* one = std::getenv("TALLYFOLD_KILL_POINT")) return {std::stoull(one)};
    std::vector<std::uint64_t> all;
    for (std::uint64_t n = 1; n <= total; ++n) all.push_back(n);
    return all;
}

}  // namespace tf::test
