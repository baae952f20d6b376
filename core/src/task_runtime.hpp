#pragma once
// A bounded pool of worker threads for the asynchronous commands. Tasks run
// in the order they were queued, several at once; the pool finishes the
// queued tasks, and the work it was told to wait for, and joins its workers
// when it is destroyed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "deferred.hpp"

namespace tf {

class TaskRuntime final : public Executor {
public:
    explicit TaskRuntime(unsigned workers);
    ~TaskRuntime() override;
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(std::move_only_function<void()> task);
    void post(std::move_only_function<void()> work) override { spawn(std::move(work)); }

    // Work that holds no thread while it waits (a decoder job) but is still
    // to come back here: the runtime counts as busy while a Hold lives.
    class Hold {
    public:
        explicit Hold(TaskRuntime& rt);
        Hold(Hold&& o) noexcept : rt_(std::exchange(o.rt_, nullptr)) {}
        Hold& operator=(Hold&&) = delete;
        ~Hold();

    private:
        TaskRuntime* rt_;
    };
    Hold hold() { return Hold(*this); }

    // Waits until no task is queued, running or held.
    void wait_idle();

private:
    void worker();
    bool idle() const { return queue_.empty() && running_ == 0 && held_ == 0; }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::move_only_function<void()>> queue_;
    unsigned running_ = 0;
    unsigned held_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace tf
