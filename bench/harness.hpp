#pragma once
// A small timing harness: runs a body many times and reports the median
// and the 90th percentile, so benchmarks can print figures side by side;
// and what several benchmarks need around it (a reference tool's run, the
// plain read of many files, noise that is the same in every run).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/workspace.hpp"
#include "dispatch.hpp"
#include "scripted_dialogs.hpp"

extern char** environ;

namespace tf::bench {

// A benchmark that cannot do what it measures has no figures to give.
[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// A fresh folder below base for one run.
inline std::filesystem::path make_temp_dir(const std::filesystem::path& base) {
    std::string tmpl = (base / "tallyfold-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder in " + base.string());
    return tmpl;
}

// A system call's result that must hold; the failure is named with errno.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

// A new workspace at root, opened in app as a chosen one would be; gives
// its storage for the files a benchmark lays out beside the commands.
inline std::shared_ptr<DiskStorage> open_new_workspace(App& app, const std::filesystem::path& root) {
    SystemClock clock;
    auto storage = std::make_shared<DiskStorage>();
    if (!init_workspace(root, *storage, clock)) die("cannot prepare " + root.string());
    app.state().replace(root);
    return storage;
}

// Sends a command that answers before dispatch returns (a sync one) and
// gives its answer; a command that fails ends the benchmark.
inline Answer dispatch_ok(App& app, std::string_view command, std::string args) {
    Answer answer;
    app.dispatch_command(command, std::move(args), [&](Answer a) {
        if (!a.ok) die(std::string(command) + " failed: " + a.json);
        answer = std::move(a);
    });
    return answer;
}

struct Timing {
    double median_us;
    double p90_us;
};

inline double time_us(const std::function<void()>& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// The median and the 90th percentile of the samples, in their own unit.
inline Timing summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

inline double median(std::vector<double> samples) { return summarise(std::move(samples)).median_us; }

inline Timing measure(int iterations, const std::function<void()>& body, int warmup = 20) {
    for (int k = 0; k < warmup; ++k) body();
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(iterations));
    for (int k = 0; k < iterations; ++k) us.push_back(time_us(body));
    return summarise(std::move(us));
}

inline void print_row(const std::string& name, Timing t) {
    std::printf("%-58s median %9.1f us   p90 %9.1f us\n", name.c_str(), t.median_us, t.p90_us);
}

inline void print_ratio(const std::string& what, Timing subject, Timing floor) {
    std::printf("%-58s %.2fx the floor (median)\n", what.c_str(), subject.median_us / floor.median_us);
}

// Runs a reference tool (argv[0] found on the PATH) to its end; it must
// succeed. `package` names where the tool comes from, for the message when
// it is not there.
inline void run_tool(std::vector<std::string> args, const std::string& package, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (started != 0) die("cannot start " + args[0] + " (" + package + ")");
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
}

// The floor of rewriting a record in plain system calls: the file read
// whole, written to temp_name beside it, fsynced and renamed over it; with
// sync_folder the folder is fsynced as well, as write_atomic does.
inline void floor_rewrite(const std::filesystem::path& target, const std::string& temp_name, bool sync_folder) {
    std::string data;
    {
        int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "open");
        char buf[8192];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
    }
    const std::filesystem::path tmp = target.parent_path() / temp_name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(fd >= 0, "open tmp");
    check(::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "write");
    check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    check(::rename(tmp.c_str(), target.c_str()) == 0, "rename");
    if (sync_folder) {
        int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Reads every file whole with open/read/close, parsing nothing: what any
// reader of the same files pays at the least.
inline void read_files(const std::vector<std::string>& files) {
    char buf[16384];
    for (const std::string& f : files) {
        int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        while (::read(fd, buf, sizeof buf) > 0) {}
        ::close(fd);
    }
}

// A xorshift generator with a fixed seed: generated files look random and
// are the same in every run.
struct Noise {
    std::uint32_t state = 2463534242u;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

}  // namespace tf::bench
