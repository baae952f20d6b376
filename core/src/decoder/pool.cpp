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
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "pdf/render_size.hpp"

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
// How long a worker past the warm ones stands idle before it is ended. A
// pattern's pages come in bursts (zoom steps, pages turned one after the
// other), where a worker lent to it is free for a moment between two pages;
// one started again costs more than one kept.
constexpr auto kLinger = std::chrono::seconds(5);
// Jobs of one subject running at once: its own worker and one lent to it.
constexpr int kMostPerSubject = 2;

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
    Clock::time_point asked_at;
    Done done;
    // The same page was asked for since at another scale: the reader has
    // moved on from this one (see pool.hpp).
    bool superseded = false;
    // Running: how many jobs of its subject asked after it were answered
    // while it ran.
    int overtaken = 0;
};

// Whether `newer` makes `older` a request the reader has moved on from: the
// same page of the same pattern at a scale that is not drawn the same (a
// scale of the same cache bucket wants the same picture).
bool supersedes(const Queued& newer, const Queued& older) {
    return newer.job.kind == JobKind::PageJpeg && older.job.kind == JobKind::PageJpeg &&
           newer.subject == older.subject && newer.job.page == older.job.page &&
           pdf::scale_bucket(newer.job.scale) != pdf::scale_bucket(older.job.scale) &&
           newer.asked_at > older.asked_at;
}

struct Worker {
    enum class State { Starting, Idle, Busy };
    pid_t pid = -1;
    Fd socket;  // non-blocking on this side
    State state = State::Starting;
    Clock::time_point deadline;  // Starting: the next look at its start; Busy: the answer
    Clock::time_point started;
    Clock::time_point idle_since;  // Idle: since when
    std::uint64_t cpu_ticks = 0;  // Starting: the processor time it had used at the last look
    std::uint64_t memory_bytes = 0;
    Path program;
    std::vector<std::uint8_t> got;  // the reply, read so far up to `filled`
    std::size_t filled = 0;
    std::optional<Queued> job;      // Busy: the job it does
    std::string last_subject;       // of the last job handed to it: it keeps that document open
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
            for (Queued& older : queue_) {
                if (supersedes(q, older)) older.superseded = true;
                if (supersedes(older, q)) q.superseded = true;
            }
            for (Worker& w : workers_) {
                if (w.job && supersedes(*w.job, q)) q.superseded = true;
                // A running one holds no later job back (held_back).
                if (w.job && supersedes(q, *w.job)) w.job->superseded = true;
            }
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

    using Running = std::map<std::string, int, std::less<>>;
    // Per subject, the oldest asked of its running jobs that later ones
    // may overtake no more: nothing asked after it starts until it ends.
    using HeldBack = std::map<std::string_view, Clock::time_point>;
    HeldBack held_back() const;
    // The queued job a free worker takes next, with `running` jobs of each
    // subject and `busy` workers busy; none when every queued job has to
    // wait for its subject's turn. `skip` holds jobs already counted.
    std::deque<Queued>::iterator next_job(const Running& running, std::size_t busy, const HeldBack& held,
                                          const std::set<const Queued*>& skip = {});
    // How many queued jobs could start now, were there workers for them.
    std::size_t startable(std::size_t busy);
    // The idle worker for a job of `subject`: the one that last decoded it,
    // else one whose last subject no job wants now.
    Worker* idle_worker_for(std::string_view subject);
    bool wanted(std::string_view subject) const;
    // Whether a running job still wanted, or one of `counted`, draws the
    // page `q` asks for.
    bool drawing_page_of(const Queued& q, const std::set<const Queued*>& counted) const;
    std::size_t busy() const;

    std::mutex mutex_;
    Limits limits_;
    Path program_;
    std::deque<Queued> queue_;
    std::list<Worker> workers_;
    Running running_;  // the subjects of busy workers' jobs, and how many each
    // When a worker past the warm ones will have lingered long enough.
    std::optional<Clock::time_point> linger_until_;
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
            linger_until_.reset();
            dispatch(finished);
            polled.push_back({wake_.get(), POLLIN, 0});
            const auto now = Clock::now();
            if (linger_until_) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*linger_until_ - now).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
            }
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

std::size_t Pool::busy() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(workers_, [](const Worker& w) { return w.state == Worker::State::Busy; }));
}

Pool::HeldBack Pool::held_back() const {
    HeldBack held;
    for (const Worker& w : workers_) {
        if (!w.job || w.job->superseded || w.job->overtaken < kMostPerSubject - 1) continue;
        auto [at, fresh] = held.try_emplace(w.job->subject, w.job->asked_at);
        if (!fresh) at->second = std::min(at->second, w.job->asked_at);
    }
    return held;
}

std::deque<Queued>::iterator Pool::next_job(const Running& running, std::size_t busy, const HeldBack& held,
                                            const std::set<const Queued*>& skip) {
    std::set<std::string_view> live_waiting;
    for (const Queued& q : queue_)
        if (!q.superseded && !skip.contains(&q)) live_waiting.insert(q.subject);
    // Fewest of its subject running first, then the oldest asked (of pages
    // moved on from, the newest).
    using Rank = std::tuple<int, bool, Clock::rep>;
    auto best = queue_.end();
    Rank best_rank{};
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (skip.contains(&*it)) continue;
        const auto r = running.find(it->subject);
        const int of_subject = r == running.end() ? 0 : r->second;
        if (it->superseded) {
            // Only once its subject has nothing else to do.
            if (of_subject > 0 || live_waiting.contains(it->subject)) continue;
        }
        if (of_subject > 0) {
            // A lent worker leaves one for another subject, and is not for a
            // page a request still wanted is drawing: the two would only
            // share the processor (one that the reader has moved on from
            // lets the newer start beside it at once).
            if (of_subject >= kMostPerSubject || busy + 2 > kMaxWorkers || drawing_page_of(*it, skip)) continue;
            if (const auto h = held.find(it->subject); h != held.end() && it->asked_at > h->second) continue;
        } else if (busy >= kMaxWorkers) {
            continue;
        }
        const Clock::rep asked = it->asked_at.time_since_epoch().count();
        const Rank rank{of_subject, it->superseded, it->superseded ? -asked : asked};
        if (best == queue_.end() || rank < best_rank) {
            best = it;
            best_rank = rank;
        }
    }
    return best;
}

std::size_t Pool::startable(std::size_t busy) {
    Running running = running_;
    const HeldBack held = held_back();
    std::set<const Queued*> counted;
    for (;;) {
        auto it = next_job(running, busy + counted.size(), held, counted);
        if (it == queue_.end()) return counted.size();
        counted.insert(&*it);
        ++running[it->subject];
    }
}

bool Pool::drawing_page_of(const Queued& q, const std::set<const Queued*>& counted) const {
    auto same_page = [&](const Queued& other) {
        return !other.superseded && other.job.kind == JobKind::PageJpeg && q.job.kind == JobKind::PageJpeg &&
               other.subject == q.subject && other.job.page == q.job.page;
    };
    return std::ranges::any_of(workers_, [&](const Worker& w) { return w.job && same_page(*w.job); }) ||
           std::ranges::any_of(counted, [&](const Queued* c) { return same_page(*c); });
}

bool Pool::wanted(std::string_view subject) const {
    return running_.contains(subject) ||
           std::ranges::any_of(queue_, [&](const Queued& q) { return q.subject == subject; });
}

Worker* Pool::idle_worker_for(std::string_view subject) {
    Worker* chosen = nullptr;
    int chosen_rank = 0;
    for (Worker& w : workers_) {
        if (w.state != Worker::State::Idle) continue;
        const int rank = w.last_subject == subject ? 0 : w.last_subject.empty() ? 1 : !wanted(w.last_subject) ? 2 : 3;
        if (!chosen || rank < chosen_rank) {
            chosen = &w;
            chosen_rank = rank;
        }
    }
    return chosen;
}

void Pool::dispatch(Finished& finished) {
    // Workers of an old memory budget or program that are not busy go; so
    // do idle ones past the warm ones when nothing waits.
    const Path program = program_.empty() ? decoder_program() : program_;
    for (Worker& w : workers_)
        if (w.state != Worker::State::Busy && !current(w)) end_worker(w);
    std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });

    for (;;) {
        auto it = next_job(running_, busy(), held_back());
        if (it == queue_.end()) break;
        Worker* idle = idle_worker_for(it->subject);
        if (!idle) break;
        if (!send_job(idle->socket.get(), it->job, it->input.get())) {
            // Died while it waited (killed from outside): passed over.
            end_worker(*idle);
            std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });
            continue;
        }
        idle->state = Worker::State::Busy;
        idle->deadline = Clock::now() + limits_.time;
        idle->got.clear();
        idle->filled = 0;
        idle->last_subject = it->subject;
        ++running_[it->subject];
        it->input = Fd();  // the worker has its own
        idle->job = std::move(*it);
        queue_.erase(it);
    }

    for (;;) {
        std::size_t idle = 0, starting = 0;
        for (const Worker& w : workers_) {
            idle += w.state == Worker::State::Idle;
            starting += w.state == Worker::State::Starting;
        }
        const std::size_t now_busy = busy();
        const std::size_t could_start = startable(now_busy);
        // Free workers kept beside the busy ones and those about to be: two
        // when nothing runs, and one while jobs do, so another pattern's
        // page finds a worker ready.
        const std::size_t taken = now_busy + could_start;
        const std::size_t spare =
            starts_failing_ ? 0 : std::max<std::size_t>(1, kWarmWorkers - std::min(kWarmWorkers, taken));
        if (idle > spare) {
            // Those whose document no job wants go first.
            const auto now = Clock::now();
            for (bool keep_wanted : {true, false})
                for (Worker& w : workers_) {
                    if (w.state != Worker::State::Idle || idle <= spare || (keep_wanted && wanted(w.last_subject)))
                        continue;
                    if (now < w.idle_since + kLinger) {
                        linger_until_ = std::min(linger_until_.value_or(Clock::time_point::max()), w.idle_since + kLinger);
                        continue;
                    }
                    end_worker(w);
                    --idle;
                }
            std::erase_if(workers_, [](const Worker& w) { return w.pid <= 0; });
        }
        if (idle + starting >= could_start + spare || workers_.size() >= kMaxWorkers) return;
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
    auto it = next_job(running_, busy(), held_back());
    if (it == queue_.end()) return;
    finished.emplace_back(std::move(it->done), std::unexpected(Stopped{Stop::CannotStart, why}));
    queue_.erase(it);
}

void Pool::finish(Worker& w, Outcome outcome, bool reuse, Finished& finished) {
    if (auto r = running_.find(w.job->subject); r != running_.end() && --r->second == 0) running_.erase(r);
    if (!w.job->superseded)
        for (Worker& other : workers_)
            if (other.job && other.job->subject == w.job->subject && other.job->asked_at < w.job->asked_at)
                ++other.job->overtaken;
    finished.emplace_back(std::move(w.job->done), std::move(outcome));
    w.job.reset();
    w.got = {};
    w.filled = 0;
    if (reuse) {
        w.state = Worker::State::Idle;
        w.idle_since = Clock::now();
    } else {
        end_worker(w);
    }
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
            w.idle_since = Clock::now();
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

void submit(const Job& job, Fd input, std::string subject, Clock::time_point asked_at,
            std::move_only_function<void(Outcome)> done) {
    pool().submit({job, std::move(input), std::move(subject), asked_at, std::move(done)});
}

void set_program_for_tests(Path program) { pool().set_program(std::move(program)); }

Path decoder_program() {
    std::error_code ec;
    const Path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / TALLYFOLD_DECODER_RELATIVE).lexically_normal();
}

}  // namespace tf::decoder
