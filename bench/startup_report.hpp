#pragma once
// What the two start-up subjects (the Tallyfold probe and the bare WebKitGTK
// window) print when their page's first command has been answered: the
// monotonic clock and the resident memory of the process with its web
// processes. Header-only; both link nothing else of each other.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tf::bench {

inline long long monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// One field of a /proc file in kB, e.g. ("status", "VmRSS:") or
// ("smaps_rollup", "Pss:").
inline long proc_kib(int pid, const char* file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return 0;
}

struct Memory {
    long self_rss = 0;  // the program's own process
    long tree_rss = 0;  // with its web processes; shared pages counted in each
    long tree_pss = 0;  // with its web processes; shared pages split between them
};

// The resident memory of `root` and every process below it (WebKit's web and
// network processes are children of the program), in KiB.
inline Memory tree_memory(int root) {
    std::multimap<int, int> children;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            int pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
            std::string stat;
            std::getline(in, stat);
            auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            int ppid = 0;
            rest >> state >> ppid;
            children.emplace(ppid, pid);
        }
        closedir(d);
    }
    Memory m;
    m.self_rss = proc_kib(root, "status", "VmRSS:");
    std::vector<int> todo{root};
    while (!todo.empty()) {
        int pid = todo.back();
        todo.pop_back();
        m.tree_rss += proc_kib(pid, "status", "VmRSS:");
        m.tree_pss += proc_kib(pid, "smaps_rollup", "Pss:");
        auto [a, b] = children.equal_range(pid);
        for (auto it = a; it != b; ++it) todo.push_back(it->second);
    }
    return m;
}

// "first-answer <ns> <self RSS> <tree RSS> <tree PSS>" (KiB) on standard output.
inline void report_first_answer() {
    const long long at = monotonic_ns();
    const Memory m = tree_memory(getpid());
    std::printf("first-answer %lld %ld %ld %ld\n", at, m.self_rss, m.tree_rss, m.tree_pss);
    std::fflush(stdout);
}

}  // namespace tf::bench
