// tallyfold-decoder: the worker that decodes PDF pages and pictures for the
// program, which starts it with its socket at descriptor 3:
//
//   tallyfold-decoder --memory-bytes N
//
// It starts its libraries, limits its address space to what it then holds
// plus N bytes, enters its system-call filter, says hello, and then does one
// job after the other until the socket closes. A job that runs out of memory
// or crashes ends the worker; the program starts another.
#include <glib.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "decoder/protocol.hpp"
#include "library_files.hpp"
#include "jobs.hpp"
#include "pdf/engine.hpp"
#include "sandbox.hpp"

namespace {

using namespace tf::decoder;

constexpr int kSocket = 3;

// A worker whose program has gone (and with it the budget's keeper) stops
// on its own well after any budget, should the watch below not see it go.
constexpr unsigned kOrphanSeconds = 120;

// The stack of each thread the libraries start.
constexpr std::size_t kThreadStackBytes = std::size_t{2} << 20;

// Freed memory a warm worker keeps between jobs.
constexpr std::size_t kKeptFreeBytes = std::size_t{64} << 20;

// A worker keeps the last PDF it opened (pdf/engine.hpp), for the next page
// of the same pattern, until no job has come for this long: it holds the
// file open, so a pattern deleted meanwhile would keep its disk space.
constexpr int kKeepDocumentIdleMs = 20'000;

bool send_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(kSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The reply of a job that ran out of memory, made before it is needed: no
// memory may be left to make it then.
std::string out_of_memory_reply;

[[noreturn]] void die_out_of_memory() {
    ssize_t ignored = ::send(kSocket, out_of_memory_reply.data(), out_of_memory_reply.size(), MSG_NOSIGNAL);
    (void)ignored;
    ::_exit(3);
}

// poppler and GLib abort when an allocation fails; errno still says why.
// Any other fatal signal ends the worker as it is, for the program to see.
void on_fatal_signal(int sig) {
    if (sig == SIGABRT && errno == ENOMEM) die_out_of_memory();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_glib_error(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if ((level & G_LOG_LEVEL_ERROR) && message && std::strstr(message, "failed to allocate")) die_out_of_memory();
}

void install_last_words() {
    Reply oom;
    oom.failed_at = FailedAt::OutOfMemory;
    oom.why = "out of memory";
    out_of_memory_reply = encode_reply(oom);
    std::set_new_handler(die_out_of_memory);
    g_log_set_default_handler(on_glib_error, nullptr);
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(sig, &sa, nullptr);
}

// The address space the worker holds now (its libraries, their tables, the
// main stack), from the kernel's own count.
std::optional<std::uint64_t> address_space_now() {
    FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f) return std::nullopt;
    unsigned long pages = 0;
    const bool ok = std::fscanf(f, "%lu", &pages) == 1;
    std::fclose(f);
    if (!ok) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void limit_memory(std::uint64_t budget) {
    const auto now = address_space_now();
    if (!now) return;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = *now + budget;
    ::setrlimit(RLIMIT_AS, &limit);
}

// The worker ends the moment the program's end of its socket closes, which
// the kernel does when the program dies, busy in a job or not; a worker
// whose program died before this watch began ends at once. The parent-death
// signal would not do: it follows the thread that started the worker, and
// the program starts workers from task threads that may end before them.
void* watch_for_hang_up(void*) {
    for (;;) {
        pollfd socket{kSocket, POLLRDHUP, 0};
        const int n = ::poll(&socket, 1, -1);
        if (n > 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) ::_exit(0);
    }
}

void start_hang_up_watch() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    ::pthread_create(&thread, &attr, watch_for_hang_up, nullptr);
    pthread_attr_destroy(&attr);
}

// Whether a job comes within `ms`; false also when the socket failed, which
// the read that follows sees.
bool job_within(int ms) {
    pollfd socket{kSocket, POLLIN, 0};
    int n;
    do n = ::poll(&socket, 1, ms);
    while (n < 0 && errno == EINTR);
    return n != 0;
}

// One job frame and the descriptor that came with it; nothing at the end.
std::optional<std::pair<Job, tf::Fd>> next_job() {
    std::array<std::uint8_t, kJobFrameBytes> frame{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{frame.data(), frame.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = ::recvmsg(kSocket, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (n < 0 && errno == EINTR);
    tf::Fd input;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            input = tf::Fd(fd);
        }
    if (n != static_cast<ssize_t>(frame.size()) || !input.ok()) return std::nullopt;
    auto job = decode_job(frame);
    if (!job) return std::nullopt;
    return std::pair{*job, std::move(input)};
}

}  // namespace

// Under AddressSanitizer (the tests' second build) an allocation past the
// budget fails as it does in the shipped worker, rather than ending the
// worker with a report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv) {
    std::uint64_t budget = std::uint64_t{512} << 20;
    for (int k = 1; k + 1 < argc; k += 2)
        if (std::strcmp(argv[k], "--memory-bytes") == 0) budget = std::strtoull(argv[k + 1], nullptr, 10);
    // Only the socket is meant to come along; a descriptor the program
    // leaked into the start would be one more file to reach.
    ::close_range(kSocket + 1, ~0u, 0);
    start_hang_up_watch();

    // Few arenas: each thread's own would reserve address space the budget
    // has to pay for. Threads' stacks likewise: the libraries' threads run
    // shallow loops over pixel strips, and at the system's default of 8 MiB
    // each the image library's would take a tenth of the budget.
    ::mallopt(M_ARENA_MAX, 2);
    pthread_attr_t stacks;
    pthread_attr_init(&stacks);
    pthread_attr_setstacksize(&stacks, kThreadStackBytes);
    ::pthread_setattr_default_np(&stacks);
    pthread_attr_destroy(&stacks);
    prepare_libraries();
    open_library_files();
    install_last_words();
    limit_memory(budget);
    answer_opens_from_library_files();
    const std::optional<std::string> unfiltered = enter_sandbox();

    Reply hello;
    hello.kind = ReplyKind::Hello;
    hello.sandboxed = !unfiltered;
    hello.why = unfiltered.value_or("");
    if (!send_all(encode_reply(hello))) return 0;
    for (;;) {
        if (!job_within(kKeepDocumentIdleMs)) {
            tf::pdf::forget_kept_document();
            ::malloc_trim(0);
        }
        auto job = next_job();
        if (!job) break;
        ::alarm(kOrphanSeconds);
        const Reply reply = run_job(job->first, std::move(job->second));
        if (!send_all(encode_reply(reply))) return 0;
        ::alarm(0);
        // A document that holds on to much of the budget is not kept: the
        // next page, of this pattern or another, is given the budget whole.
        const auto heap = ::mallinfo2();
        if (heap.uordblks + heap.hblkhd > budget / 4) tf::pdf::forget_kept_document();
        // A big job's memory goes back to the system, so a warm worker stays
        // small; an ordinary page's stays for the next, which would only
        // take it again.
        if (::mallinfo2().fordblks > kKeptFreeBytes) ::malloc_trim(0);
    }
    return 0;
}
