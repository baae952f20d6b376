// list_stash through the dispatcher over 3,000 yarn files, beside reading the
// same files in this process on one thread (open/read/close, nothing
// parsed), and reading and parsing them on one thread, which tells the
// parallel listing's gain from the work it shares out. The files are warm
// in the page cache for every row.
// Run: build/bench/bench_list_stash [iterations] [yarns]
#include <cstdlib>
#include <filesystem>

#include "harness.hpp"
#include "parallel.hpp"
#include "records/record_file.hpp"
#include "records/stash.hpp"

namespace {

namespace fs = std::filesystem;

// A stash of n yarns as the program writes them; gives their file paths.
std::vector<std::string> make_stash(const fs::path& root, int n) {
    tf::DiskStorage disk;
    fs::create_directories(root / "stash");
    std::vector<std::string> files;
    for (int k = 0; k < n; ++k) {
        tf::StashYarnFile y;
        y.id = tf::new_uuid_v4();
        y.brand = "Drops";
        y.name = "Alpaca " + std::to_string(k);
        y.colorway = "Rust " + std::to_string(k % 40);
        y.color_hex = "#aa5533";
        y.fiber = "100% alpaca";
        y.weight = k % 2 ? "dk" : "fingering";
        y.skein_weight_g = 50;
        y.skein_length_m = 167;
        y.owned_weight_g = 150 + k % 7;
        y.owned_length_m = 501.5;
        y.container_id = "c" + std::to_string(k % 12);
        y.project_ids = {"cabled-sweater-1a2b3c4d"};
        y.notes = "Bought at the wool fair; enough for a hat and mittens.";
        y.has_photo = k % 3 == 0;
        y.created_at = "2024-05-01T10:00:00+00:00";
        y.updated_at = "2024-05-" + std::to_string(10 + k % 20) + "T10:00:00.250+00:00";
        files.push_back((root / "stash" / (y.id + ".json")).string());
        if (!disk.write(files.back(), tf::rec::to_pretty(y))) std::abort();
    }
    if (!disk.write((root / "stash" / "containers.json").string(), R"({"version":1,"containers":[],"updated_at":""})"))
        std::abort();
    return files;
}

void read_and_parse_all(const std::vector<std::string>& files) {
    tf::DiskStorage disk;
    for (const std::string& f : files)
        if (!tf::rec::load<tf::StashYarnFile>(disk, f, tf::rec::IfMissing::Fail)) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 15;
    const int yarns = argc > 2 ? std::atoi(argv[2]) : 3000;
    const fs::path root = tf::bench::make_temp_dir(fs::temp_directory_path());
    const std::vector<std::string> files = make_stash(root, yarns);

    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    app.state().replace(root);
    std::size_t answered = 0;
    const auto list = tf::bench::measure(iterations, [&] {
        answered = tf::bench::dispatch_ok(app, "list_stash", "{}").json.size();
    }, 3);
    if (answered < static_cast<std::size_t>(yarns) * 200) std::abort();  // every yarn was listed
    const auto plain = tf::bench::measure(iterations, [&] { tf::bench::read_files(files); }, 3);
    const auto parsed = tf::bench::measure(iterations, [&] { read_and_parse_all(files); }, 3);

    const std::string n = std::to_string(yarns);
    std::printf("list_stash over %s yarn files (%d runs each, %u listing threads)\n", n.c_str(), iterations,
                tf::listing_threads());
    tf::bench::print_row("list_stash through the dispatcher", list);
    tf::bench::print_row("plain open/read/close loop, one thread", plain);
    tf::bench::print_row("read and parse each yarn file, one thread", parsed);
    tf::bench::print_ratio("list_stash / plain read loop", list, plain);
    tf::bench::print_ratio("list_stash / read and parse, one thread", list, parsed);
    std::printf("%-58s %.2f us per yarn\n", "list_stash", list.median_us / yarns);
    fs::remove_all(root);
    return 0;
}
