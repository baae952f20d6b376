#pragma once
// Answers started in the order their calls arrived. The task threads run
// async bodies side by side, and whichever finishes its own first part first
// would hand its work on first; for calls whose order matters further on
// (pages of a pattern, drawn in the order asked), each body's answer is
// started only once the answers of all such calls that arrived before it
// have been. Nobody waits: a start whose turn has not come is kept, and the
// thread that starts the one before it starts it too.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace tf {

class ArrivalOrder {
public:
    using Start = std::move_only_function<void()>;

    // A call's place, taken where the calls arrive, in their order.
    std::uint64_t take_place() {
        std::lock_guard lock(mutex_);
        return next_place_++;
    }

    // Runs `start` in the place's turn: now, when every earlier place has
    // started (running the kept starts that follow it too), or later on the
    // thread that starts the last earlier one. Every place taken must come
    // here exactly once, with nothing to start if its call has nothing.
    void start_in_turn(std::uint64_t place, Start start) {
        std::unique_lock lock(mutex_);
        kept_.emplace(place, std::move(start));
        if (starting_) return;  // the thread that is starting takes it on
        starting_ = true;
        while (!kept_.empty() && kept_.begin()->first == next_start_) {
            Start next = std::move(kept_.begin()->second);
            kept_.erase(kept_.begin());
            ++next_start_;
            lock.unlock();
            if (next) next();
            lock.lock();
        }
        starting_ = false;
    }

private:
    std::mutex mutex_;
    std::uint64_t next_place_ = 0;
    std::uint64_t next_start_ = 0;
    std::map<std::uint64_t, Start> kept_;
    bool starting_ = false;
};

}  // namespace tf
