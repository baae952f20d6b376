#pragma once
// The decoder workers: PDF pages and pictures are decoded in child processes
// (tallyfold-decoder), never in the program itself, each job under a time
// and a memory budget.
//
// One worker runs one job at a time, so a job in flight always has a worker
// of its own: a page that runs into its budget holds up nothing else. Two
// workers are kept warm between jobs. A worker past its budget, or one that
// crashed, is killed and replaced; the job answers why it stopped.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "decoder/protocol.hpp"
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
    CannotStart,  // the worker program cannot be run; detail says why
};
struct Stopped {
    Stop why;
    std::string detail;
};

// Runs one job on a worker, handing it `input` (a descriptor open for
// reading). Waits at most the time budget.
std::expected<Reply, Stopped> run_job(const Job& job, int input);

// The worker program: ../libexec/tallyfold/tallyfold-decoder from the
// folder of the running executable. An installed program finds it where
// `cmake --install` puts it; the build tree lays it out the same way, so
// the program, the driver, the tests and the benchmarks find it there.
Path decoder_program();

}  // namespace tf::decoder
