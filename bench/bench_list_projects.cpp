// list_projects through the dispatcher over 1,000 and 10,000 project folders,
// beside the floor: `cat` reading the same project.json files to /dev/null.
// The files are warm in the page cache for both. A third row reads the same
// files in this process on one thread with open/read/close, to tell the cost
// of starting cat and of its own system calls from that of reading.
#include <cstdlib>
#include <filesystem>

#include "commands/workspace.hpp"
#include "harness.hpp"
#include "parallel.hpp"
#include "records/project.hpp"

namespace {

namespace fs = std::filesystem;

// A workspace with n projects as the program writes them; gives the paths
// of their project files.
std::vector<std::string> make_workspace(const fs::path& root, int n) {
    tf::SystemClock clock;
    tf::DiskStorage disk;
    if (!tf::init_workspace(root, disk, clock)) std::abort();
    std::vector<std::string> files;
    for (int k = 0; k < n; ++k) {
        tf::Project p;
        p.id = "project-" + std::to_string(k) + "-1a2b3c4d";
        p.title = "Project number " + std::to_string(k);
        p.status = k % 3 == 0 ? tf::ProjectStatus::Complete : tf::ProjectStatus::Active;
        p.yarn = {"Merino 4ply, 2 skeins", "Alpaca lace"};
        p.needles = {"3.5mm circular"};
        p.tags = {"wool", "gift", "tag" + std::to_string(k % 17)};
        p.pattern_ids = {"7c1e1f9a-5d2b-4c47-9a51-2f5e8f1d3b6a"};
        p.last_open_pattern_id = p.pattern_ids[0];
        p.last_open_page = 4;
        p.last_open_zoom = 1.25;
        p.last_open_scroll_x = 0;
        p.last_open_scroll_y = 0.4375;
        p.created_at = "2024-05-01T10:00:00+00:00";
        p.updated_at = "2024-05-" + std::to_string(10 + k % 20) + "T10:00:00.250+00:00";
        const fs::path dir = root / "projects" / p.id;
        fs::create_directories(dir);
        files.push_back((dir / "project.json").string());
        if (!disk.write(files.back(), tf::rec::to_pretty(p))) std::abort();
    }
    return files;
}

// cat FILES... > /dev/null
void run_cat(const std::vector<std::string>& files) {
    std::vector<std::string> args{"cat"};
    args.insert(args.end(), files.begin(), files.end());
    tf::bench::run_tool(std::move(args), "Debian coreutils", true);
}

struct Row {
    int projects;
    tf::bench::Timing list, floor, plain;
};

Row measure(const fs::path& root, int n, int iterations) {
    std::vector<std::string> files = make_workspace(root, n);
    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    app.state().replace(root);
    std::size_t answered = 0;
    auto list = tf::bench::measure(iterations, [&] {
        answered = tf::bench::dispatch_ok(app, "list_projects", "{}").json.size();
    }, 3);
    if (answered < static_cast<std::size_t>(n) * 50) std::abort();  // every project was listed
    auto floor = tf::bench::measure(iterations, [&] { run_cat(files); }, 3);
    auto plain = tf::bench::measure(iterations, [&] { tf::bench::read_files(files); }, 3);
    return {n, list, floor, plain};
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 15;
    const fs::path base = tf::bench::make_temp_dir(fs::temp_directory_path());

    std::printf("list_projects over N project folders (%d runs each, %u listing threads)\n", iterations,
                tf::listing_threads());
    std::vector<Row> rows;
    for (int n : {1000, 10000}) rows.push_back(measure(base / std::to_string(n), n, iterations));
    for (const Row& r : rows) {
        const std::string n = std::to_string(r.projects);
        tf::bench::print_row("list_projects, " + n + " projects", r.list);
        tf::bench::print_row("floor: cat of the same " + n + " project.json files", r.floor);
        tf::bench::print_ratio("list_projects / floor, " + n + " projects", r.list, r.floor);
        tf::bench::print_row("plain open/read/close loop, one thread, " + n + " files", r.plain);
        tf::bench::print_ratio("list_projects / plain read loop, " + n + " projects", r.list, r.plain);
        std::printf("%-58s %.2f us per project\n", ("list_projects, " + n + " projects").c_str(),
                    r.list.median_us / r.projects);
    }
    fs::remove_all(base);
    return 0;
}
