#include "task_runtime.hpp"

namespace tf {

TaskRuntime::TaskRuntime(unsigned workers) {
    workers_.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) workers_.emplace_back([this] { worker(); });
}

TaskRuntime::~TaskRuntime() {
    // Held work posts its rest here when it ends: it must find the workers.
    wait_idle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();  // joins
}

TaskRuntime::Hold::Hold(TaskRuntime& rt) : rt_(&rt) {
    std::lock_guard lock(rt.mutex_);
    ++rt.held_;
}

TaskRuntime::Hold::~Hold() {
    if (!rt_) return;
    std::lock_guard lock(rt_->mutex_);
    --rt_->held_;
    if (rt_->idle()) rt_->idle_.notify_all();
}

void TaskRuntime::spawn(std::move_only_function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskRuntime::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return idle(); });
}

void TaskRuntime::worker() {
    for (;;) {
        {
            std::move_only_function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, and nothing left to do
                task = std::move(queue_.front());
                queue_.pop_front();
                ++running_;
            }
            task();
            // Ended here, while it still counts as running: what it holds
            // (a Hold among them) goes before the runtime may look idle.
        }
        std::lock_guard lock(mutex_);
        --running_;
        if (idle()) idle_.notify_all();
    }
}

}  // namespace tf
