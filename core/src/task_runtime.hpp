#pragma once
// A bounded pool of worker threads for the asynchronous commands. Tasks run
// in the order they were queued, several at once; the pool finishes the
// queued tasks and joins its workers when it is destroyed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tf {

class TaskRuntime {
public:
    explicit TaskRuntime(unsigned workers);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(std::move_only_function<void()> task);
    // Waits until no task is queued or running.
    void wait_idle();

private:
    void worker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::move_only_function<void()>> queue_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace tf
