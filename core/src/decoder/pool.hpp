#pragma once
// The decoder workers: PDF pages and pictures are decoded in child processes
// (tallyfold-decoder), never in the program itself, each job under a time
// and a memory budget.
//
// One worker runs one job at a time. Nobody waits on a worker: a job is
// handed over with what to do with its answer, and the pool's own thread
// reads every worker's reply and says when each job ended. Jobs of one
// subject (a pattern's file, a yarn) run one after the other, so a pattern
// whose pages each take their whole budget holds one worker, not all of
// them; workers are started as jobs need them, up to a bound, and two are
// kept warm between jobs. A worker past its budget, or one that crashed, is
// killed and replaced; the job answers why it stopped.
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
// reading), once no other job of `subject` runs. Returns at once; `done` is
// called exactly once, on the pool's thread, when the job has ended: it
// must only hand the outcome on (to a task thread), never wait there.
void submit(const Job& job, Fd input, std::string subject, std::move_only_function<void(Outcome)> done);

// The worker program: ../libexec/tallyfold/tallyfold-decoder from the
// folder of the running executable. An installed program finds it where
// `cmake --install` puts it; the build tree lays it out the same way, so
// the program, the driver, the tests and the benchmarks find it there.
Path decoder_program();

// Workers started from now on run `program` instead (empty: the real one
// again): for tests that stand a broken worker in its place.
void set_program_for_tests(Path program);

}  // namespace tf::decoder
