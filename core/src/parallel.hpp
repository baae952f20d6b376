#pragma once
// Reads a listing's entries on a bounded number of threads and keeps the
// results in entry order. A thread per entry could fail to start for a large
// folder; here at most max_threads run, and if none can start the work runs
// on the calling thread.
#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tf {

inline unsigned listing_threads() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

// fn(const Item&) -> std::optional<R>; entries giving nullopt are left out.
template <class Item, class Fn>
auto parallel_collect(const std::vector<Item>& items, Fn fn, unsigned max_threads = listing_threads()) {
    using R = typename std::invoke_result_t<Fn, const Item&>::value_type;
    std::vector<std::optional<R>> slots(items.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < items.size();) slots[k] = fn(items[k]);
    };
    {
        std::vector<std::jthread> threads;
        const std::size_t wanted = std::min<std::size_t>(max_threads, items.size());
        for (std::size_t t = 1; t < wanted; ++t) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer helpers; the calling thread still does its share
            }
        }
        work();
    }  // joins
    std::vector<R> out;
    out.reserve(items.size());
    for (auto& s : slots)
        if (s) out.push_back(std::move(*s));
    return out;
}

}  // namespace tf
