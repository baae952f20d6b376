#include "decoder/pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

// The build gives the path from the folder of the program to its worker.
#ifndef TALLYFOLD_DECODER_RELATIVE
#define TALLYFOLD_DECODER_RELATIVE "../libexec/tallyfold/tallyfold-decoder"
#endif

namespace tf::decoder {
namespace {

using Clock = std::chrono::steady_clock;
using Done = std::move_only_function<void(Outcome)>;

// Workers kept alive beside the busy ones, so the next page starts without
// loading the libraries again.
constexpr std::size_t kWarmWorkers = 2;
// Workers at most, busy, warm and starting: as many pages decode at once as
// the task threads used to allow.
constexpr std::size_t kMaxWorkers = 4;

// The worker finds its socket to the core at this descriptor.
constexpr int kWorkerSocket = 3;

std::string signal_name(int sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    return abbrev ? "SIG" + std::string(abbrev) : "signal " + std::to_string(sig);
}

// A start that is still going on a busy machine is given this long at most.
constexpr auto kLongestStart = std::chrono::seconds(30);

// Whether a starting worker went on since the last look: it used the
// processor, or is running or reading the disk now. One that waits for
// something that never comes, or was stopped, did not.
bool went_on(pid_t pid, std::uint64_t& cpu_ticks) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    std::string state, skip;
    rest >> state;
    for (int field = 4; field <= 13; ++field) rest >> skip;
    std::uint64_t user = 0, system = 0;
    if (!(rest >> user >> system)) return false;
    const bool used = user + system > cpu_ticks;
    cpu_ticks = user + system;
    return used || state == "R" || state == "D";
}

struct Queued {
    Job job;
    Fd input;
    std::string subject;
    Done done;
};

struct Worker {
    enum class State { Starting, Idle, Busy };
    pid_t pid = -1;
    Fd socket;  // non-blocking on this side
    State state = State::Starting;
    Clock::time_point deadline;  // Starting: the next look at its start; Busy: the answer
    Clock::time_point started;
    std::uint64_t cpu_ticks = 0;  // Starting: the processor time it had used at the last look
    std::uint64_t memory_bytes = 0;
    Path program;
    std::vector<std::uint8_t> got;  // the reply, read so far up to `filled`
    std::size_t filled = 0;
    std::optional<Queued> job;      // Busy: the job it does
};

Expected<Worker, std::string> spawn_worker(const Path& program, std::uint64_t memory_bytes) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::unexpected(os_error_text(errno));
    Fd mine(ends[0]), theirs(ends[1]);
    // Moved past the worker's number, so the move onto it always makes a
    // new descriptor (one that stays open across exec).
    if (theirs.get() <= kWorkerSocket) {
        theirs = Fd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kWorkerSocket + 1));
        if (!theirs.ok()) return std::unexpected(os_error_text(errno));
    }
    if (::fcntl(mine.get(), F_SETFL, O_NONBLOCK) != 0) return std::unexpected(os_error_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output may carry a driver's answers, and the program's
    // standard error is its log: what the libraries tell about a hostile
    // file goes to neither.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    if (rc != 0) return std::unexpected(path + ": " + os_error_text(rc));
    Worker w;
    w.pid = pid;
    w.socket = std::move(mine);
    w.memory_bytes = memory_bytes;
    w.program = program;
    return w;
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
    // The frame is far below a socket's buffer, and an idle worker's is
    // empty: it goes whole or not at all.
    return n == static_cast<ssize_t>(frame.size());
}

// A worker without its system-call filter still decodes; the program says
// so once.
void note_hello(const Reply& hello) {
    static std::atomic<bool> told{false};
    if (hello.sandboxed || told.exchange(true)) return;
    std::fprintf(stderr, "tallyfold: the decoders run without their system-call filter: %s\n", hello.why.c_str());
}

enum class Read { More, Whole, Closed };

// Reads what the worker has sent so far. Whole: one reply is there (a
// worker sends nothing unasked, so never more than one).
std::pair<Read, std::optional<Result<Reply>>> read_some(Worker& w) {
    for (;;) {
        std::size_t whole = kReplyHeaderBytes;
        if (w.filled >= kReplyHeaderBytes) {
            auto body = reply_body_bytes(std::span(w.got).first(kReplyHeaderBytes));
            if (!body) return {Read::Whole, fail(body.error())};
            whole += *body;
            if (w.filled == whole) return {Read::Whole, parse_reply(std::span(w.got).first(whole))};
        }
        if (w.got.size() < whole) {
            try {
                w.got.resize(whole);
            } catch (const std::bad_alloc&) {
                return {Read::Whole, fail(AppError::io("out of memory"))};
            }
        }
        const ssize_t n = ::recv(w.socket.get(), w.got.data() + w.filled, whole - w.filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {Read::More, std::nullopt};
        if (n <= 0) return {Read::Closed, std::nullopt};
        w.filled += static_cast<std::size_t>(n);
    }
}

class Pool {
public:
    Pool() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    // Started with the first job: a program that decodes nothing starts no
    // thread and no worker.
    void submit(Queued q) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(q));
            if (!thread_.joinable()) thread_ = std::jthread([this] { serve(); });
        }
        wake();
    }
    void set_limits(const Limits& l) {
        {
            std::lock_guard lock(mutex_);
            limits_ = l;
        }
        wake();
    }
    Limits limits() {
        std::lock_guard lock(mutex_);
        return limits_;
    }
    void set_program(Path p) {
        {
            std::lock_guard lock(mutex_);
            program_ = std::move(p);
        }
        wake();
    }

private:
    using Finished = std::vector<std::pair<Done, Outcome>>;

    void wake() {
        const std::uint64_t one = 1;
        ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
        (void)ignored;
    }

    void serve();
    // Hands queued jobs to idle workers and starts the workers still needed.
    void dispatch(Finished& finished);
    // A worker could not be started or did not say hello: the oldest job
    // that waits for a worker answers why.
    void failed_start(const std::string& why, Finished& finished);
    void on_readable(Worker& w, Finished& finished);
    void on_deadline(Worker& w, Finished& finished);
    // Whether a worker runs the program and budget in force.
    bool current(const Worker& w) const;
    // The worker's job ends with `outcome`; the worker is ended unless it
    // is to be used again.
    void finish(Worker& w, Outcome outcome, bool reuse, Finished& finished);
    bool waits_for_worker(const Queued& q) const { return !running_.contains(q.subject); }

    std::mutex mutex_;
    Limits limits_;
    Path program_;
    std::deque<Queued> queue_;
    std::list<Worker> workers_;
    std::set<std::string> running_;  // the subjects of busy workers' jobs
    // Set when a start failed, cleared by a hello: no warm worker is
    // started for nothing while the worker program does not start.
    bool starts_failing_ = false;
    Fd wake_;
    std::jthread thread_;
};

void Pool::serve() {
    for (;;) {
        Finished finished;
        std::vector<pollfd> polled;
        std::vector<Worker*> polled_workers;
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            dispatch(finished);
            polled.push_back({wake_.get(), POLLIN, 0});
            const auto now = Clock::now();
            for (Worker& w : workers_) {
                polled.push_back({w.socket.get(), POLLIN, 0});
                polled_workers.push_back(&w);
                if (w.state == Worker::State::Idle) continue;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
                const int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        }
        for (auto& [done, outcome] : finished) done(std::move(outcome));
        finished.clear();

        const int ready = ::poll(polled.data(), polled.size(), timeout);
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));

        std::lock_guard lock(mutex_);
        std::uint64_t count;
        while (::read(wake_.get(), &count, sizeof count) > 0) {
        }
        // Only this thread adds or removes workers: the pointers still hold.
        for (std::size_t k = 0; k < polled_workers.size(); ++k)
            if (ready > 0 && polled[k + 1].revents) on_readable(*polled_workers[k], finished);
        const auto now = Clock::now();
        for (Worker& w : workers_)
            if (w.pid > 0 && w.state != Worker::State::Idle && now >= w.deadline) on_deadline(w, finished);
        std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });
        if (!finished.empty()) {
            // Answered outside the lock, before anything else waits.
            mutex_.unlock();
            for (auto& [done, outcome] : finished) done(std::move(outcome));
            mutex_.lock();
        }
    }
}

bool Pool::current(const Worker& w) const {
    return w.memory_bytes == limits_.memory_bytes && w.program == (program_.empty() ? decoder_program() : program_);
}

void Pool::dispatch(Finished& finished) {
    // Workers of an old memory budget or program that are not busy go; so
    // do idle ones past the warm ones when nothing waits.
    const Path program = program_.empty() ? decoder_program() : program_;
    for (Worker& w : workers_)
        if (w.state != Worker::State::Busy && !current(w)) end_worker(w);
    std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });

    for (auto it = queue_.begin(); it != queue_.end();) {
        if (!waits_for_worker(*it)) {
            ++it;  // its subject's job runs: it comes after that one
            continue;
        }
        auto idle = std::ranges::find_if(workers_, [](const Worker& w) { return w.state == Worker::State::Idle; });
        if (idle == workers_.end()) break;
        if (!send_job(idle->socket.get(), it->job, it->input.get())) {
            // Died while it waited (killed from outside): passed over.
            end_worker(*idle);
            workers_.erase(idle);
            continue;
        }
        idle->state = Worker::State::Busy;
        idle->deadline = Clock::now() + limits_.time;
        idle->got.clear();
        idle->filled = 0;
        running_.insert(it->subject);
        it->input = Fd();  // the worker has its own
        idle->job = std::move(*it);
        it = queue_.erase(it);
    }

    for (;;) {
        std::set<std::string_view> waiting;
        for (const Queued& q : queue_)
            if (waits_for_worker(q)) waiting.insert(q.subject);
        std::size_t idle = 0, starting = 0, busy = 0;
        for (const Worker& w : workers_) {
            idle += w.state == Worker::State::Idle;
            starting += w.state == Worker::State::Starting;
            busy += w.state == Worker::State::Busy;
        }
        // Free workers kept beside the busy ones and those about to be: two
        // when nothing runs, and one while jobs do, so another pattern's
        // page finds a worker ready.
        const std::size_t taken = busy + waiting.size();
        const std::size_t spare =
            starts_failing_ ? 0 : std::max<std::size_t>(1, kWarmWorkers - std::min(kWarmWorkers, taken));
        if (waiting.empty() && idle > spare) {
            for (Worker& w : workers_)
                if (w.state == Worker::State::Idle && idle > spare) {
                    end_worker(w);
                    --idle;
                }
            std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });
        }
        if (idle + starting >= waiting.size() + spare || workers_.size() >= kMaxWorkers) return;
        auto w = spawn_worker(program, limits_.memory_bytes);
        if (!w) {
            failed_start(w.error(), finished);  // one job fewer waits
            continue;
        }
        w->started = Clock::now();
        w->deadline = w->started + limits_.start;
        workers_.push_back(std::move(*w));
    }
}

void Pool::failed_start(const std::string& why, Finished& finished) {
    starts_failing_ = true;
    auto it = std::ranges::find_if(queue_, [&](const Queued& q) { return waits_for_worker(q); });
    if (it == queue_.end()) return;
    finished.emplace_back(std::move(it->done), std::unexpected(Stopped{Stop::CannotStart, why}));
    queue_.erase(it);
}

void Pool::finish(Worker& w, Outcome outcome, bool reuse, Finished& finished) {
    running_.erase(w.job->subject);
    finished.emplace_back(std::move(w.job->done), std::move(outcome));
    w.job.reset();
    w.got = {};
    w.filled = 0;
    if (reuse) w.state = Worker::State::Idle;
    else end_worker(w);
}

void Pool::on_readable(Worker& w, Finished& finished) {
    if (w.pid <= 0) return;
    auto [read, reply] = read_some(w);
    if (read == Read::More) return;
    switch (w.state) {
    case Worker::State::Idle:
        // A warm worker says nothing unasked: it died, or talks nonsense.
        end_worker(w);
        return;
    case Worker::State::Starting:
        if (read == Read::Whole && *reply && (*reply)->kind == ReplyKind::Hello) {
            note_hello(**reply);
            starts_failing_ = false;
            w.state = Worker::State::Idle;
            w.got = {};
            w.filled = 0;
            return;
        }
        {
            const std::string ended = end_worker(w);
            // One started for another program or budget than the one in
            // force says nothing of the jobs waiting now.
            if (!current(w)) return;
            failed_start(read == Read::Closed ? ended
                         : *reply           ? "the decoder answered nonsense: no hello"
                                            : reply->error().detail(),
                         finished);
        }
        return;
    case Worker::State::Busy: break;
    }
    if (read == Read::Whole && *reply && (*reply)->kind == ReplyKind::Answer) {
        if ((*reply)->failed_at == FailedAt::OutOfMemory)
            return finish(w, std::unexpected(Stopped{Stop::NeededTooMuchMemory, {}}), false, finished);
        return finish(w, std::move(**reply), true, finished);
    }
    // Dead, or talking nonsense: the worker is not used again.
    std::string detail;
    if (read == Read::Whole && !*reply) detail = reply->error().detail();
    else if (read == Read::Whole) detail = "the decoder answered nonsense: a hello again";
    const std::string ended = end_worker(w);
    finish(w, std::unexpected(Stopped{Stop::Crashed, detail.empty() ? ended : detail}), false, finished);
}

void Pool::on_deadline(Worker& w, Finished& finished) {
    if (w.state == Worker::State::Busy)
        return finish(w, std::unexpected(Stopped{Stop::TookTooLong, {}}), false, finished);
    // A busy machine slows every start: one that still goes on gets another
    // allowance; one that stands still never says hello.
    const auto now = Clock::now();
    if (now - w.started < kLongestStart && went_on(w.pid, w.cpu_ticks)) {
        w.deadline = now + limits_.start;
        return;
    }
    end_worker(w);
    if (current(w)) failed_start("it did not say hello", finished);
}

// Never destroyed: its thread serves for the program's life. Workers end
// with the program: their socket closes.
Pool& pool() {
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* p = ::new (storage) Pool();
    return *p;
}

}  // namespace

void set_limits(const Limits& l) { pool().set_limits(l); }
Limits limits() { return pool().limits(); }

void submit(const Job& job, Fd input, std::string subject, std::move_only_function<void(Outcome)> done) {
    pool().submit({job, std::move(input), std::move(subject), std::move(done)});
}

void set_program_for_tests(Path program) { pool().set_program(std::move(program)); }

Path decoder_program() {
    std::error_code ec;
    const Path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / TALLYFOLD_DECODER_RELATIVE).lexically_normal();
}

}  // namespace tf::decoder
