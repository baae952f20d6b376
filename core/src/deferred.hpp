#pragma once
// An answer that is ready now or comes later, when a decoder worker replies.
//
// A command body that hands work to a decoder returns a Deferred: what it
// did before the job, the job, and what it does with the job's answer. The
// dispatcher starts it on a task thread and lets that thread go while the
// job runs; the rest runs on a task thread again once the worker replies, so
// a page that takes its whole time budget holds up no other command.
//
//   Deferred<std::string> page(...) {
//       TF_TRY(checks());                              // runs now
//       return decoder::page_jpeg(std::move(fd), page, scale, key)
//           .then([file](Result<std::string> jpeg) -> Result<std::string> {
//               TF_TRY(...store *jpeg in file...);     // runs when the worker replied
//               return *jpeg;
//           });
//   }
//
// A continuation outlives the body that made it: it keeps copies of what it
// needs, never a reference to the body's arguments or its CommandContext.
#include <concepts>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "error.hpp"

namespace tf {

// Where the rest of a deferred answer runs: a task thread of the program, or
// the thread that waits for it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(std::move_only_function<void()> work) = 0;
};

template <class T> class Deferred;

namespace detail {
template <class R> struct DeferredOf { using type = Deferred<typename R::value_type>; };
template <class T> struct DeferredOf<Deferred<T>> { using type = Deferred<T>; };
}  // namespace detail

template <class T>
class Deferred {
public:
    using Done = std::move_only_function<void(Result<T>)>;
    // Starts the work; calls `done` exactly once, from a task posted to the
    // executor (which outlives the work).
    using Start = std::move_only_function<void(Executor&, Done)>;

    // Ready now: a value, a Result or a failure (fail(...)).
    template <class U>
        requires std::constructible_from<Result<T>, U&&> && (!std::same_as<std::remove_cvref_t<U>, Deferred>)
    Deferred(U&& ready) : ready_(std::in_place, std::forward<U>(ready)) {}

    static Deferred later(Start start) {
        Deferred d;
        d.start_ = std::move(start);
        return d;
    }

    bool is_ready() const { return ready_.has_value(); }

    // What to do with the answer: `f` takes Result<T> and returns a Result<U>
    // or another Deferred<U>. On a ready answer it runs at once.
    template <class F>
    auto then(F f) && {
        using Next = typename detail::DeferredOf<std::invoke_result_t<F&, Result<T>>>::type;
        if (ready_) return Next(f(std::move(*ready_)));
        return Next::later([start = std::move(start_), f = std::move(f)](Executor& ex, typename Next::Done done) mutable {
            start(ex, [&ex, f = std::move(f), done = std::move(done)](Result<T> got) mutable {
                Next(f(std::move(got))).start(ex, std::move(done));
            });
        });
    }

    void start(Executor& ex, Done done) && {
        if (ready_) done(std::move(*ready_));
        else start_(ex, std::move(done));
    }

    // Runs the whole on this thread, waiting where the work waits; for sync
    // commands, tests and benchmarks.
    Result<T> wait() && {
        if (ready_) return std::move(*ready_);
        WaitingThread here;
        std::optional<Result<T>> answer;
        std::move(*this).start(here, [&answer](Result<T> got) { answer.emplace(std::move(got)); });
        here.run_until([&] { return answer.has_value(); });
        return std::move(*answer);
    }

private:
    Deferred() = default;

    // Work posted while the thread waits runs on the thread itself.
    class WaitingThread final : public Executor {
    public:
        void post(std::move_only_function<void()> work) override {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
            // Under the lock: the waiting thread may end this object as soon
            // as it sees the work.
            wake_.notify_one();
        }
        template <class Pred>
        void run_until(Pred done) {
            while (!done()) {
                std::move_only_function<void()> work;
                {
                    std::unique_lock lock(mutex_);
                    wake_.wait(lock, [&] { return !queue_.empty(); });
                    work = std::move(queue_.front());
                    queue_.pop_front();
                }
                work();
            }
        }

    private:
        std::mutex mutex_;
        std::condition_variable wake_;
        std::deque<std::move_only_function<void()>> queue_;
    };

    std::optional<Result<T>> ready_;
    Start start_;
};

}  // namespace tf
