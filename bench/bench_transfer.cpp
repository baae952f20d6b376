// Export and import of a generated workspace of about 100 MB (30 projects
// with notes and annotations, 60 patterns as PDF, JPEG and PNG files),
// through the real command driver, beside Info-ZIP on the same folders:
//   export_all_projects  against  zip -r -6 -n .pdf:.jpg:.png (the same stored/deflated split)
//   import_project       against  unzip -q, each into a fresh folder
// and the peak resident memory of the driver process over an export, beside
// the size of the archive it made. The files are warm in the page cache.
// Run: build/bench/bench_transfer [runs] [folder for the workspaces]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "harness.hpp"
#include "records/project.hpp"

extern char** environ;

namespace {

using tf::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Compressed streams look like noise, and so do the bulk of real PDFs and pictures.
std::string noise(std::mt19937_64& rng, std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(s.data() + i, &v, 8);
    }
    return s;
}

std::string text(std::mt19937_64& rng, std::size_t n) {
    static const char* words[] = {"knit", "purl", "k2tog", "ssk", "yo", "slip", "marker", "row", "round",
                                  "repeat", "stitches", "cast on", "bind off", "sleeve", "cuff", "heel"};
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 16]) + (rng() % 9 == 0 ? ".\n" : " ");
    return s;
}

// About 100 MB: 30 projects, each naming two of 60 patterns.
std::uint64_t make_workspace(const fs::path& root) {
    std::mt19937_64 rng(42);
    for (int p = 0; p < 60; ++p) {
        const std::string id = "pattern-" + std::to_string(p);
        const fs::path dir = root / "patterns" / id;
        const char* ext = p % 3 == 0 ? ".jpg" : p % 3 == 1 ? ".pdf" : ".png";
        const std::size_t size = p % 3 == 1 ? 2'200'000 : 1'000'000 + (rng() % 400'000);
        put(dir / ("chart" + std::string(ext)), noise(rng, size));
        put(dir / "meta.json", "{\n  \"version\": 1,\n  \"id\": \"" + id + "\",\n  \"title\": \"Pattern " +
                                   std::to_string(p) + "\",\n  \"file_name\": \"chart" + ext + "\"\n}");
    }
    for (int k = 0; k < 30; ++k) {
        const std::string id = "project-" + std::to_string(k) + "-1a2b3c4d";
        const fs::path dir = root / "projects" / id;
        tf::Project project;
        project.id = id;
        project.title = "Project " + std::to_string(k);
        project.pattern_ids = {"pattern-" + std::to_string(2 * k), "pattern-" + std::to_string(2 * k + 1)};
        project.created_at = project.updated_at = "2024-05-01T10:00:00+00:00";
        put(dir / "project.json", tf::rec::to_pretty(project));
        put(dir / "counters.json", "{\n  \"version\": 1,\n  \"main\": {\"current_row\": " + std::to_string(k) + "}\n}");
        put(dir / "timer.json", "{\n  \"version\": 1,\n  \"sessions\": []\n}");
        for (int n = 0; n < 6; ++n) {
            put(dir / "notes" / ("note-" + std::to_string(n) + ".md"), text(rng, 4000 + rng() % 20000));
            put(dir / "notes" / ("note-" + std::to_string(n) + ".meta.json"), "{\"title\":\"Note\"}");
        }
        for (int a = 0; a < 12; ++a)
            put(dir / "annotations" / ("pattern-" + std::to_string(2 * k) + "-p" + std::to_string(a) + ".json"),
                "{\"markup_layer\":\"" + text(rng, 2000 + rng() % 30000) + "\"}");
    }
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// One tallyfold-driver process: a workspace chosen, then requests answered one at a time.
class Driver {
public:
    explicit Driver(const std::vector<std::string>& picks) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> args{TALLYFOLD_DRIVER_PATH};
        for (const auto& p : picks) args.insert(args.end(), {"--pick", p});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        ok("choose_workspace", "{}");
    }

    // Sends one request and waits for its answer; aborts on an error answer.
    std::string ok(const std::string& cmd, const std::string& args) {
        std::fprintf(to_, "{\"id\":1,\"cmd\":\"%s\",\"args\":%s}\n", cmd.c_str(), args.c_str());
        std::fflush(to_);
        char* line = nullptr;
        std::size_t cap = 0;
        if (::getline(&line, &cap, from_) <= 0) std::abort();
        std::string answer(line);
        std::free(line);
        if (answer.find("\"ok\"") == std::string::npos) {
            std::fprintf(stderr, "%s failed: %s", cmd.c_str(), answer.c_str());
            std::abort();
        }
        return answer;
    }

    // Ends the process; gives its peak resident memory in bytes.
    std::uint64_t finish() {
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        rusage ru{};
        ::wait4(pid_, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        return static_cast<std::uint64_t>(ru.ru_maxrss) * 1024;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

void run_shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::abort();
    }
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const fs::path base = tf::bench::make_temp_dir(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path());
    const fs::path ws = base / "ws";
    const std::uint64_t workspace_bytes = make_workspace(ws);
    const fs::path ours = base / "ours.zip", theirs = base / "theirs.zip";

    std::vector<double> export_ms, zip_ms, import_ms, unzip_ms;
    std::uint64_t peak = 0;
    for (int r = 0; r < runs + 1; ++r) {  // the first run warms the page cache and is not counted
        fs::remove(ours);
        fs::remove(theirs);
        Driver exporter({ws.string(), ours.string()});
        auto t0 = Clock::now();
        exporter.ok("export_all_projects", "{}");
        const double e = ms_since(t0);
        const std::uint64_t rss = exporter.finish();

        t0 = Clock::now();
        run_shell("cd " + quoted(ws) + " && zip -q -r -6 -n .pdf:.jpg:.png " + quoted(theirs) + " projects patterns");
        const double z = ms_since(t0);

        const fs::path fresh = base / "fresh", plain = base / "plain";
        fs::remove_all(fresh);
        fs::remove_all(plain);
        fs::create_directories(fresh);
        Driver importer({fresh.string()});
        t0 = Clock::now();
        importer.ok("import_project", "{\"filePath\":\"" + ours.string() + "\",\"overwriteIds\":[]}");
        const double i = ms_since(t0);
        importer.finish();

        t0 = Clock::now();
        run_shell("unzip -q " + quoted(ours) + " -d " + quoted(plain));
        const double u = ms_since(t0);
        if (r == 0) continue;
        export_ms.push_back(e);
        zip_ms.push_back(z);
        import_ms.push_back(i);
        unzip_ms.push_back(u);
        peak = std::max(peak, rss);
    }

    const double mib = 1024.0 * 1024.0;
    const std::uint64_t archive_bytes = fs::file_size(ours);
    std::printf("workspace: %.1f MiB in projects/ and patterns/; archive %.1f MiB (zip -r: %.1f MiB); %d runs\n",
                workspace_bytes / mib, archive_bytes / mib, fs::file_size(theirs) / mib, runs);
    std::printf("%-52s median %8.1f ms\n", "export_all_projects through the driver", median(export_ms));
    std::printf("%-52s median %8.1f ms\n", "zip -r -6 -n .pdf:.jpg:.png", median(zip_ms));
    std::printf("%-52s %.2fx\n", "export / zip", median(export_ms) / median(zip_ms));
    std::printf("%-52s median %8.1f ms\n", "import_project into a fresh workspace", median(import_ms));
    std::printf("%-52s median %8.1f ms\n", "unzip -q into a fresh folder", median(unzip_ms));
    std::printf("%-52s %.2fx\n", "import / unzip", median(import_ms) / median(unzip_ms));
    std::printf("%-52s %.1f MiB (archive %.1f MiB + %.1f MiB; goal: at most + 64 MiB)\n",
                "peak resident memory of the driver over an export", peak / mib, archive_bytes / mib,
                (static_cast<double>(peak) - static_cast<double>(archive_bytes)) / mib);
    fs::remove_all(base);
    return 0;
}
