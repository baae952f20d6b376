#pragma once
// A small timing harness: runs a body many times and reports the median
// and the 90th percentile, so benchmarks can print figures side by side.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "scripted_dialogs.hpp"

namespace tf::bench {

// A fresh folder below base for one run.
inline std::filesystem::path make_temp_dir(const std::filesystem::path& base) {
    std::string tmpl = (base / "tallyfold-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder in " + base.string());
    return tmpl;
}

struct Timing {
    double median_us;
    double p90_us;
};

inline Timing measure(int iterations, const std::function<void()>& body, int warmup = 20) {
    for (int k = 0; k < warmup; ++k) body();
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(iterations));
    for (int k = 0; k < iterations; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 9 / 10]};
}

inline void print_row(const std::string& name, Timing t) {
    std::printf("%-58s median %9.1f us   p90 %9.1f us\n", name.c_str(), t.median_us, t.p90_us);
}

inline void print_ratio(const std::string& what, Timing subject, Timing floor) {
    std::printf("%-58s %.2fx the floor (median)\n", what.c_str(), subject.median_us / floor.median_us);
}

}  // namespace tf::bench
