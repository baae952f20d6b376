// tallyfold-startup-bench: start-up to the first answered command, and the
// resident memory at that moment (program plus its web processes), for
// Tallyfold and for a bare WebKitGTK window doing the same. Each run gets
// fresh XDG folders. Needs a display: run it under `xvfb-run -a`.
//
// Both run on a session bus of the benchmark's own, as on a desktop: without
// one, GIO tries to launch a bus at every connection attempt, a cost no user
// session has, and the program's single-instance registration would meet it
// where the bare window does not.
//
//   tallyfold-startup-bench [runs]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "startup_report.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Sample {
    double ms = 0;
    double self_rss = 0, tree_rss = 0, tree_pss = 0;  // MiB
};

bool run_once(const std::string& program, Sample& out) {
    const fs::path xdg = fs::temp_directory_path() / ("tallyfold-bench-" + std::to_string(getpid()));
    fs::remove_all(xdg);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("XDG_DATA_HOME=", 0) && s.rfind("XDG_CACHE_HOME=", 0) && s.rfind("XDG_CONFIG_HOME=", 0))
            env_text.push_back(s);
    }
    for (const char* name : {"data", "cache", "config"}) {
        fs::create_directories(xdg / name);
        std::string var = name == std::string("data") ? "XDG_DATA_HOME=" : name == std::string("cache") ? "XDG_CACHE_HOME=" : "XDG_CONFIG_HOME=";
        env_text.push_back(var + (xdg / name).string());
    }
    env_text.push_back("GSETTINGS_BACKEND=memory");
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};
    const long long start = tf::bench::monotonic_ns();
    pid_t pid = 0;
    int err = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (err != 0) {
        close(pipe_fds[0]);
        return false;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) text.append(buf, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(xdg);
    long long at = 0;
    long self_rss = 0, tree_rss = 0, tree_pss = 0;
    auto pos = text.find("first-answer ");
    if (pos == std::string::npos ||
        std::sscanf(text.c_str() + pos, "first-answer %lld %ld %ld %ld", &at, &self_rss, &tree_rss, &tree_pss) != 4)
        return false;
    out.ms = (at - start) / 1e6;
    out.self_rss = self_rss / 1024.0;
    out.tree_rss = tree_rss / 1024.0;
    out.tree_pss = tree_pss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// dbus-daemon on a bus of its own for as long as the benchmark runs; its
// address goes into the environment the subjects inherit.
class PrivateSessionBus {
public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                        const_cast<char*>("--print-address=1"), nullptr};
        const int err = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (err != 0) {
            pid_ = 0;
            close(fds[0]);
            return false;
        }
        std::string address;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        close(fds[0]);
        return !address.empty() && setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1) == 0;
    }
    ~PrivateSessionBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 2;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    PrivateSessionBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "cannot start a session bus of its own (dbus-daemon)\n");
        return 2;
    }
    const std::string dir = fs::path(argv[0]).parent_path().string();
    struct Subject {
        const char* label;
        std::string program;
        std::vector<double> ms, self_rss, tree_rss, tree_pss;
    } subjects[] = {{"Tallyfold", dir + "/tallyfold-startup-probe", {}, {}, {}, {}},
                    {"bare WebKitGTK window", dir + "/bare-webkit-window", {}, {}, {}, {}}};
    // One warm-up each (shared libraries into the page cache), then runs in turn.
    for (auto& s : subjects) {
        Sample ignored;
        if (!run_once(s.program, ignored)) {
            std::fprintf(stderr, "%s did not report a first answer\n", s.program.c_str());
            return 1;
        }
    }
    for (int k = 0; k < runs; ++k)
        for (auto& s : subjects) {
            Sample sample;
            if (!run_once(s.program, sample)) {
                std::fprintf(stderr, "%s did not report a first answer\n", s.program.c_str());
                return 1;
            }
            s.ms.push_back(sample.ms);
            s.self_rss.push_back(sample.self_rss);
            s.tree_rss.push_back(sample.tree_rss);
            s.tree_pss.push_back(sample.tree_pss);
        }
    std::printf("start-up to the first answered command, %d runs each (medians; time also min-max)\n", runs);
    std::printf("memory at that moment in MiB: the program's own RSS; RSS and PSS of it with its web processes\n\n");
    std::printf("%-22s %9s %15s %10s %10s %10s\n", "", "time ms", "min-max ms", "own RSS", "tree RSS", "tree PSS");
    for (auto& s : subjects)
        std::printf("%-22s %9.1f %7.1f-%-7.1f %10.1f %10.1f %10.1f\n", s.label, median(s.ms),
                    *std::min_element(s.ms.begin(), s.ms.end()), *std::max_element(s.ms.begin(), s.ms.end()),
                    median(s.self_rss), median(s.tree_rss), median(s.tree_pss));
    return 0;
}
