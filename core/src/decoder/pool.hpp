#pragma once
// The decoder workers: PDF pages and pictures are decoded in child processes
// (tallyfold-decoder), never in the program itself, each job under a time
// and a memory budget.
//
// One worker runs one job at a time. Nobody waits on a worker: a job is
// handed over with what to do with its answer, and the pool's own thread
// reads every worker's reply and says when each job ended. A worker past its
// budget, or one that crashed, is killed and replaced; the job answers why
// it stopped. Workers are started as jobs need them, up to four, and two are
// kept warm between jobs.
//
// Which job a free worker takes. Jobs of one subject (a pattern's file, a
// yarn) are those of one reader; the pattern viewer asks for the page and
// scale on screen, one request for each page turn and each zoom step, and
// the last asked is the one it waits for.
//   - Subjects take turns: a subject with no job running goes before one
//     that has one, so a pattern whose pages each take their whole budget
//     never holds up another pattern's page.
//   - A subject runs at most two jobs at once, the second on a worker lent
//     to it only while a free worker stays for another subject, and not for
//     a page the first is drawing for a request still wanted: a book read at
//     once goes twice as fast, and a third pattern still finds a worker
//     beside two patterns' hostile pages.
//   - Within a subject, jobs go in the order they were asked (pages are
//     handed over in that order too: arrival_order.hpp), and a running job is
//     overtaken by at most one job asked after it: a job answered before an
//     older one holds the subject's next job back until the older one ends.
//     Pages asked together come back in about the order asked, and the
//     first asked comes first or second, whatever the pages cost.
//   - A page asked again at another scale before the first was answered (a
//     zoom step) is drawn next, beside the older request if that one is
//     drawing already; an older one still waiting waits until its subject
//     has nothing else to do, and holds none of the others back. The reader
//     has moved on from it, but it is still drawn and answered as it was
//     asked (the viewer drops an answer for a scale it no longer shows);
//     dropping it unanswered would save the drawing but fail a sound request.
//   - A worker that last decoded a subject takes that subject's next job: it
//     keeps the last document it opened, and a page of it costs no new
//     opening of the file.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "decoder/protocol.hpp"
#include "fd_io.hpp"
#include "storage.hpp"

namespace tf::decoder {

struct Limits {
    // From the moment the job is handed to a started worker to the whole
    // answer (a new worker's own start is not counted).
    std::chrono::milliseconds time{15'000};
    // Address space a worker may take beyond what it holds when it starts
    // (its libraries and their set-up), enforced by the worker's own
    // resource limit.
    std::uint64_t memory_bytes = std::uint64_t{512} << 20;
    // From a worker's start to its hello (its libraries, fonts and filter
    // ready). A worker that has not said hello by then and has not used the
    // processor or the disk meanwhile (it waits for something that never
    // comes) is not one that will ever work: it is replaced, and the job
    // that waited for it answers so. One that is still starting on a busy
    // machine gets the same again, up to 30 s in all.
    std::chrono::milliseconds start{2'000};
};

// The budgets of jobs started from now on; workers already started keep
// their memory budget and are retired when idle.
void set_limits(const Limits& limits);
Limits limits();

// Why a job has no answer.
enum class Stop {
    TookTooLong,
    NeededTooMuchMemory,
    Crashed,      // the worker died or answered nonsense; detail says how
    CannotStart,  // no worker could be started for it; detail says why
};
struct Stopped {
    Stop why;
    std::string detail;
};

using Outcome = Expected<Reply, Stopped>;

// Runs one job on a worker, handing it `input` (a descriptor open for
// reading), when its turn comes among the jobs of `subject` asked for at
// `asked_at` and those of other subjects (see above). Returns at once;
// `done` is called exactly once, on the pool's thread, when the job has
// ended: it must only hand the outcome on (to a task thread), never wait
// there.
void submit(const Job& job, Fd input, std::string subject, std::chrono::steady_clock::time_point asked_at,
            std::move_only_function<void(Outcome)> done);

// The worker program: ../libexec/tallyfold/tallyfold-decoder from the
// folder of the running executable. An installed program finds it where
// `cmake --install` puts it; the build tree lays it out the same way, so
// the program, the driver, the tests and the benchmarks find it there.
Path decoder_program();

// Workers started from now on run `program` instead (empty: the real one
// again): for tests that stand a broken worker in its place.
void set_program_for_tests(Path program);

}  // namespace tf::decoder
