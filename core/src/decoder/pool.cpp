#include "decoder/pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "fd_io.hpp"

extern char** environ;

// The build gives the path from the folder of the program to its worker.
#ifndef TALLYFOLD_DECODER_RELATIVE
#define TALLYFOLD_DECODER_RELATIVE "../libexec/tallyfold/tallyfold-decoder"
#endif

namespace tf::decoder {
namespace {

using Clock = std::chrono::steady_clock;

// Workers kept alive between jobs, so the next page starts without loading
// the libraries again.
constexpr std::size_t kWarmWorkers = 2;

// The worker finds its socket to the core at this descriptor.
constexpr int kWorkerSocket = 3;

// A new worker's start (its libraries, fonts and filter) is not its first
// job's: the job's time starts with the worker's hello, which must come
// within this.
constexpr auto kStartAllowance = std::chrono::seconds(30);

struct Worker {
    pid_t pid = -1;
    Fd socket;
    bool greeted = false;  // its hello has been read
    std::uint64_t memory_bytes = 0;
};

Stopped cannot_start(std::string why) { return {Stop::CannotStart, std::move(why)}; }

std::string signal_name(int sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    return abbrev ? "SIG" + std::string(abbrev) : "signal " + std::to_string(sig);
}

std::expected<Worker, Stopped> spawn_worker(std::uint64_t memory_bytes) {
    const Path program = decoder_program();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::unexpected(cannot_start(os_error_text(errno)));
    Fd mine(ends[0]), theirs(ends[1]);
    // Moved past the worker's number, so the move onto it always makes a
    // new descriptor (one that stays open across exec).
    if (theirs.get() <= kWorkerSocket) {
        theirs = Fd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kWorkerSocket + 1));
        if (!theirs.ok()) return std::unexpected(cannot_start(os_error_text(errno)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output may carry a driver's answers: nothing of a worker's goes there.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kWorkerSocket);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string path = program.native();
    std::string flag = "--memory-bytes";
    std::string memory = std::to_string(memory_bytes);
    char* argv[] = {path.data(), flag.data(), memory.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(cannot_start(path + ": " + os_error_text(rc)));
    return Worker{pid, std::move(mine), false, memory_bytes};
}

// Ends a worker for good and says how it ended.
std::string end_worker(Worker& w) {
    if (w.pid <= 0) return {};
    ::kill(w.pid, SIGKILL);
    int status = 0;
    pid_t got;
    do got = ::waitpid(w.pid, &status, 0);
    while (got < 0 && errno == EINTR);
    w.pid = -1;
    w.socket = Fd();
    if (got < 0) return "it could not be waited for";
    if (WIFSIGNALED(status)) return "it stopped with " + signal_name(WTERMSIG(status));
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    return "it stopped";
}

class Pool {
public:
    std::expected<Reply, Stopped> run(const Job& job, int input);
    void set_limits(const Limits& l) {
        std::vector<Worker> retired;
        {
            std::lock_guard lock(mutex_);
            limits_ = l;
            retired.swap(idle_);
        }
        for (Worker& w : retired) end_worker(w);
    }
    Limits limits() {
        std::lock_guard lock(mutex_);
        return limits_;
    }

private:
    // A warm worker when there is one, else a new one; `fresh` tells which.
    std::expected<Worker, Stopped> take(const Limits& l, bool& fresh);
    void give_back(Worker w);
    // Keeps the warm workers at their number after one was ended.
    void replenish(const Limits& l);

    std::mutex mutex_;
    Limits limits_;
    std::vector<Worker> idle_;
};

std::expected<Worker, Stopped> Pool::take(const Limits& l, bool& fresh) {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            Worker w = std::move(idle_.back());
            idle_.pop_back();
            fresh = false;
            return w;
        }
    }
    fresh = true;
    auto w = spawn_worker(l.memory_bytes);
    // None was warm: another starts beside this one, for the next job.
    if (w) replenish(l);
    return w;
}

void Pool::give_back(Worker w) {
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() < kWarmWorkers && w.memory_bytes == limits_.memory_bytes) {
            idle_.push_back(std::move(w));
            return;
        }
    }
    end_worker(w);
}

void Pool::replenish(const Limits& l) {
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() >= kWarmWorkers) return;
    }
    // Started now, it loads its libraries while nothing waits for it.
    if (auto w = spawn_worker(l.memory_bytes)) give_back(std::move(*w));
}

enum class Wait { Done, TimedOut, Closed };

// Reads exactly into.size() bytes before the deadline.
Wait read_exact(int fd, std::span<std::uint8_t> into, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < into.size()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Wait::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno != EINTR) return Wait::Closed;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, into.data() + got, into.size() - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Wait::Closed;
        got += static_cast<std::size_t>(n);
    }
    return Wait::Done;
}

struct Received {
    Wait wait;
    std::optional<Result<Reply>> reply;  // when the bytes came
};

Received read_reply(int fd, Clock::time_point deadline) {
    std::vector<std::uint8_t> bytes(kReplyHeaderBytes);
    if (Wait w = read_exact(fd, bytes, deadline); w != Wait::Done) return {w, {}};
    auto body = reply_body_bytes(bytes);
    if (!body) return {Wait::Done, fail(body.error())};
    try {
        bytes.resize(kReplyHeaderBytes + *body);
    } catch (const std::bad_alloc&) {
        return {Wait::Done, fail(AppError::io("out of memory"))};
    }
    if (Wait w = read_exact(fd, std::span(bytes).subspan(kReplyHeaderBytes), deadline); w != Wait::Done)
        return {w, {}};
    return {Wait::Done, parse_reply(bytes)};
}

bool send_job(int fd, const Job& job, int input) {
    const auto frame = encode_job(job);
    iovec iov{const_cast<std::uint8_t*>(frame.data()), frame.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &input, sizeof(int));
    ssize_t n;
    do n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // The frame is far below a socket's buffer: it goes whole or not at all.
    return n == static_cast<ssize_t>(frame.size());
}

// A worker without its system-call filter still decodes; the program says
// so once.
void note_hello(const Reply& hello) {
    static std::atomic<bool> told{false};
    if (hello.sandboxed || told.exchange(true)) return;
    std::fprintf(stderr, "tallyfold: the decoders run without their system-call filter: %s\n", hello.why.c_str());
}

std::expected<Reply, Stopped> Pool::run(const Job& job, int input) {
    const Limits l = limits();
    for (;;) {
        bool fresh = false;
        auto taken = take(l, fresh);
        if (!taken) return std::unexpected(taken.error());
        Worker w = std::move(*taken);
        auto deadline = Clock::now() + (w.greeted ? l.time : kStartAllowance);
        // A warm worker that died while it waited (killed from outside) is
        // passed over; a new one that cannot take a job is a failure.
        if (!send_job(w.socket.get(), job, input) && !fresh) {
            end_worker(w);
            continue;
        }
        std::optional<Stopped> stopped;
        Received got{Wait::Done, {}};
        if (!w.greeted) {
            got = read_reply(w.socket.get(), deadline);
            if (got.wait == Wait::Done && got.reply && *got.reply) {
                if ((*got.reply)->kind == ReplyKind::Hello) {
                    note_hello(**got.reply);
                    w.greeted = true;
                    deadline = Clock::now() + l.time;
                } else {
                    got.reply = fail(AppError::io("the decoder answered nonsense: no hello"));
                }
            }
        }
        if (w.greeted) got = read_reply(w.socket.get(), deadline);
        if (got.wait == Wait::TimedOut) {
            stopped = Stopped{Stop::TookTooLong, {}};
        } else if (got.wait == Wait::Done && got.reply && *got.reply && (*got.reply)->kind == ReplyKind::Answer) {
            Reply reply = std::move(**got.reply);
            if (reply.failed_at != FailedAt::OutOfMemory) {
                give_back(std::move(w));
                return reply;
            }
            stopped = Stopped{Stop::NeededTooMuchMemory, {}};
        }
        // Past its budget, dead, or talking nonsense: the worker is not used again.
        const std::string ended = end_worker(w);
        if (!stopped) {
            std::string detail = ended;
            if (got.reply && !*got.reply) detail = got.reply->error().detail();
            stopped = Stopped{Stop::Crashed, detail};
        }
        replenish(l);
        return std::unexpected(*stopped);
    }
}

// Never destroyed: a job may still be running on another thread while the
// program ends. Workers end with the program: their socket closes.
Pool& pool() {
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* p = ::new (storage) Pool();
    return *p;
}

}  // namespace

void set_limits(const Limits& l) { pool().set_limits(l); }
Limits limits() { return pool().limits(); }

std::expected<Reply, Stopped> run_job(const Job& job, int input) { return pool().run(job, input); }

Path decoder_program() {
    std::error_code ec;
    const Path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / TALLYFOLD_DECODER_RELATIVE).lexically_normal();
}

}  // namespace tf::decoder
