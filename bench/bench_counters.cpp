// One "+" on the main counter (increment_main with delta 1 through the
// dispatcher) beside the floor: the same counters.json read, rewritten to a
// temporary file, fsync'd and renamed with plain system calls. write_atomic
// also syncs the folder after the rename, so the floor with that sync is
// shown too. The runs alternate, so a slow spell of the disk hits both.
#include <cstdlib>
#include <filesystem>

#include "harness.hpp"
#include "records/counters.hpp"

namespace {

using tf::bench::summarise;
using tf::bench::time_us;

using tf::bench::check;

void floor_rewrite(const std::filesystem::path& target, bool sync_folder) {
    tf::bench::floor_rewrite(target, "counters.tmp", sync_folder);
}

// A project in the middle of its work: six sub-counters, three linked to the
// main counter with repeat ranges.
tf::CounterFile sample_counters() {
    tf::CounterFile f;
    f.main.label = "Body";
    f.main.current_row = 120;
    f.main.target_rows = 300;
    for (int k = 0; k < 6; ++k) {
        tf::Subcounter s;
        s.id = tf::new_uuid_v4();
        s.label = "Sub-counter " + std::to_string(k + 1);
        s.color = "#3b82f6";
        s.current_row = 1 + k;
        s.is_linked = k % 2 == 0;
        if (s.is_linked) {
            s.repeat_start = 1;
            s.repeat_end = 8 + k;
        }
        s.sort_order = k;
        s.show_repeat_info = true;
        f.subcounters.push_back(s);
    }
    f.updated_at = "2024-05-01T10:00:00+00:00";
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::filesystem::path base = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path root = tf::bench::make_temp_dir(base);

    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    auto storage = tf::bench::open_new_workspace(app, root);

    // The command and the floor each get a project of their own, so both
    // always rewrite a file of the same size.
    const auto command_file = root / "projects" / "p1" / "counters.json";
    const auto floor_file = root / "projects" / "p2" / "counters.json";
    const std::string text = tf::rec::to_pretty(sample_counters());
    for (const auto& f : {command_file, floor_file}) {
        std::filesystem::create_directories(f.parent_path());
        check(storage->write_atomic(f, text).has_value(), "seed");
    }

    const std::string args = R"({"projectId":"p1","delta":1})";
    const auto increment = [&] { tf::bench::dispatch_ok(app, "increment_main", args); };

    for (int k = 0; k < 20; ++k) {  // warm-up
        increment();
        floor_rewrite(floor_file, false);
        floor_rewrite(floor_file, true);
    }
    std::vector<double> command_us, floor_us, floor_dir_us;
    for (int k = 0; k < iterations; ++k) {
        command_us.push_back(time_us(increment));
        floor_us.push_back(time_us([&] { floor_rewrite(floor_file, false); }));
        floor_dir_us.push_back(time_us([&] { floor_rewrite(floor_file, true); }));
    }
    const auto command = summarise(command_us);
    const auto floor = summarise(floor_us);
    const auto floor_dir = summarise(floor_dir_us);

    std::printf("counters.json of %zu bytes (6 sub-counters, 3 linked), %d alternating runs each, in %s\n",
                text.size(), iterations, root.c_str());
    tf::bench::print_row("increment_main (delta 1) through the dispatcher", command);
    tf::bench::print_row("floor: read, write tmp, fsync, rename", floor);
    tf::bench::print_row("floor + fsync of the folder (as write_atomic does)", floor_dir);
    tf::bench::print_ratio("increment_main vs floor", command, floor);
    tf::bench::print_ratio("increment_main vs floor + folder fsync", command, floor_dir);
    std::filesystem::remove_all(root);
    return 0;
}
