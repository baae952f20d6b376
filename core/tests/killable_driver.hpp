#pragma once
// tallyfold-driver as a process a test kills at a chosen point: requests go
// out and answers come back one line at a time over one socket, while a
// tracer counts every system call by which the driver changes the disk and,
// when asked, kills it with SIGKILL as its Nth such call begins, before the
// call takes effect.
// walk_kill_points, at the end, is the walk every crash test makes over
// all such points.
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
// answer), truncations, and every call that makes, renames, links or
// removes a name. Flushes (fsync, fdatasync) do not count: what a killed
// process wrote stays in the page cache whether it was flushed or not, so a
// kill at a flush leaves the disk as a kill at the next change does, and
// walking both would only run each of those states twice. (They matter to
// a power loss, which a kill does not stand for.) Writes to sockets, pipes and files in memory change
// nothing on disk and do not count, and only the driver's own calls count,
// never a decoder worker's.
//
// The driver stops only at the calls that may count: a seccomp filter,
// set before exec, hands those to the tracer and lets every other call run
// at full speed. The filter goes down to the decoder workers the driver
// starts, so they are traced too, only to be let through. LeakSanitizer
// stops the world with a ptrace of its own, which a traced process cannot
// take, so a traced driver runs without it; the driver tests that run it
// untraced check its leaks.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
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
#include <fstream>
#include <functional>
#include <iostream>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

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

    // The change it is killed at; none for a run that is never killed.
    std::optional<std::uint64_t> kill_at() const { return kill_at_; }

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

    // The calls that may change the disk, by number, and their names.
    static const std::map<long, const char*>& change_calls() {
        static const std::map<long, const char*> calls = {
            {SYS_write, "write"}, {SYS_pwrite64, "pwrite64"}, {SYS_writev, "writev"}, {SYS_pwritev, "pwritev"},
            {SYS_pwritev2, "pwritev2"}, {SYS_openat, "openat"}, {SYS_ftruncate, "ftruncate"}, {SYS_fallocate, "fallocate"},
            {SYS_renameat, "renameat"}, {SYS_renameat2, "renameat2"}, {SYS_linkat, "linkat"},
            {SYS_unlinkat, "unlinkat"}, {SYS_mkdirat, "mkdirat"}, {SYS_symlinkat, "symlinkat"},
#ifdef SYS_rename  // the older calls, where the processor has them
            {SYS_rename, "rename"}, {SYS_link, "link"}, {SYS_unlink, "unlink"}, {SYS_rmdir, "rmdir"},
            {SYS_mkdir, "mkdir"}, {SYS_symlink, "symlink"}, {SYS_creat, "creat"}, {SYS_truncate, "truncate"},
            {SYS_open, "open"},
#endif
        };
        return calls;
    }

    // A seccomp filter that stops the process at the calls above, for the
    // tracer, and lets all others run.
    static std::vector<sock_filter> change_filter() {
#if defined(__x86_64__)
        constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
#error "the crash tests' tracer knows x86-64 and ARM64"
#endif
        std::vector<sock_filter> f = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (const auto& [nr, name] : change_calls()) {
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1));
            f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
        }
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        return f;
    }

    // The name of the change a stopped call makes, or nullptr when it
    // changes nothing on disk: a write to a socket, a pipe or a file in
    // memory, an open that neither creates nor truncates.
    static const char* change_of(pid_t pid, const __ptrace_syscall_info& call) {
        const auto nr = static_cast<long>(call.seccomp.nr);
        const auto found = change_calls().find(nr);
        if (found == change_calls().end()) return nullptr;
        switch (nr) {
        case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2: {
            const auto fd = static_cast<int>(call.seccomp.args[0]);
            if (fd == 1) return "answer";
            const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            struct stat st {};
            if (::stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
            char target[64] = {};
            if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string_view(target).starts_with("/memfd:"))
                return nullptr;
            return found->second;
        }
        case SYS_openat:
#ifdef SYS_open
        case SYS_open:
#endif
        {
            const auto flags = static_cast<int>(call.seccomp.args[nr == SYS_openat ? 2 : 1]);
            if ((flags & O_TMPFILE) == O_TMPFILE || !(flags & (O_CREAT | O_TRUNC))) return nullptr;
            return found->second;
        }
        default: return found->second;
        }
    }

    // The process a thread belongs to.
    static pid_t process_of(pid_t tid) {
        std::ifstream status("/proc/" + std::to_string(tid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Tgid:")) return static_cast<pid_t>(std::stol(line.substr(5)));
        return -1;
    }

    // Runs on the tracer thread: forks the driver, follows it and the
    // workers it starts from one stop to the next, and reaps it.
    void trace(const std::vector<std::string>& args, Fd theirs, std::promise<pid_t>& started) {
        std::vector<std::string> all{TALLYFOLD_DRIVER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("ASAN_OPTIONS=")) env_strings.emplace_back(*e);
        const char* asan = std::getenv("ASAN_OPTIONS");
        env_strings.push_back("ASAN_OPTIONS=" + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        std::vector<char*> envp;
        for (std::string& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<sock_filter> filter = change_filter();
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};

        const pid_t pid = ::fork();
        if (pid < 0) {
            started.set_exception(std::make_exception_ptr(std::runtime_error("fork failed")));
            return;
        }
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec. A process group
            // of its own lets the tracer wait for the driver and its workers
            // alone, never for a child the test itself started.
            ::setpgid(0, 0);
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
            ::raise(SIGSTOP);
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
                ::_exit(125);
            ::dup2(theirs.get(), 0);
            ::dup2(theirs.get(), 1);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        theirs.reset();
        int status = 0;
        // The child's own stop, before exec: the options go on here.
        ::waitpid(pid, &status, __WALL);
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                     PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        pidfd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        started.set_value(pid);

        std::map<pid_t, pid_t> process;  // of each thread seen stopped at a call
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
                process.erase(tid);
                continue;
            }
            if (!WIFSTOPPED(status)) continue;
            int deliver = 0;
            const int sig = WSTOPSIG(status);
            const int event = status >> 16;
            if (event == PTRACE_EVENT_SECCOMP) {
                auto [known, fresh] = process.try_emplace(tid, 0);
                if (fresh) known->second = process_of(tid);
                __ptrace_syscall_info call{};
                if (!killed && known->second == pid &&
                    ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof call), &call) > 0 &&
                    call.op == PTRACE_SYSCALL_INFO_SECCOMP) {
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
            } else if (event != 0) {
                // A new thread or process, or an exec: nothing to pass on.
            } else if (sig != SIGSTOP) {
                deliver = sig;  // a real signal goes on
            }
            // A new thread or process starts with a SIGSTOP of the tracer's,
            // which is swallowed; nothing else sends one.
            ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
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

// What one round of a crash test does. Each round begins with start(),
// which sets up what the round needs (a fresh workspace, say) and gives the
// driver's arguments; requests() then sends the round's requests, each
// answered before the next goes out, and answers false once the driver is
// gone; after a kill, check() looks at what the round left.
struct KillRounds {
    std::function<std::vector<std::string>()> start;
    std::function<bool(KillableDriver&)> requests;
    std::function<void()> check;
};

// The walk of a crash test: a first round, never killed, counts the
// changes its requests make to the disk (`what` says what they are); then
// round N is killed as its Nth change begins, for every N (kill_points),
// and checked. Gives the number of changes counted, and stops at the first
// fatal failure.
inline std::uint64_t walk_kill_points(std::string_view what, const KillRounds& rounds) {
    std::uint64_t total = 0;
    [&] {
        KillableDriver driver(rounds.start());
        ASSERT_TRUE(rounds.requests(driver)) << "the round that counts the changes did not finish";
        driver.close_input();
        const int status = driver.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the driver ended with " << status;
        total = driver.changes();
    }();
    if (testing::Test::HasFatalFailure()) return total;
    std::cout << "[ points ] " << total << " changes to the disk in " << what << "\n";
    for (const std::uint64_t point : kill_points(total)) {
        SCOPED_TRACE(testing::Message() << "kill point " << point << " (TALLYFOLD_KILL_POINT=" << point
                                        << " runs it alone)");
        [&] {
            KillableDriver driver(rounds.start(), point);
            EXPECT_FALSE(rounds.requests(driver)) << "the driver finished without reaching its kill point";
            const int status = driver.wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "driver ended otherwise: " << status;
            rounds.check();
        }();
        if (testing::Test::HasFatalFailure()) break;
    }
    return total;
}

}  // namespace tf::test
