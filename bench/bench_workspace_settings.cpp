// One sync command that rewrites a record (update_workspace_settings through
// the dispatcher) beside the floor: the same read, temporary write, fsync
// and rename done with plain system calls.
#include <cstdlib>
#include <filesystem>

#include "harness.hpp"


int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::filesystem::path root = tf::bench::make_temp_dir(std::filesystem::temp_directory_path());

    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    tf::bench::open_new_workspace(app, root);

    const std::string args =
        R"({"settings":{"theme":"night","last_open_project_id":"socks-1a2b3c4d","portrait_counters_bottom":false,)"
        R"("stash_weight_unit":"g","stash_length_unit":"m"}})";
    auto command =
        tf::bench::measure(iterations, [&] { tf::bench::dispatch_ok(app, "update_workspace_settings", args); });
    const auto workspace_file = root / "workspace.json";
    auto floor =
        tf::bench::measure(iterations, [&] { tf::bench::floor_rewrite(workspace_file, "workspace.tmp", true); });

    std::printf("workspace.json rewrite, %d iterations each, on %s\n", iterations, root.c_str());
    tf::bench::print_row("update_workspace_settings through the dispatcher", command);
    tf::bench::print_row("floor: read, write tmp, fsync, rename, fsync dir", floor);
    tf::bench::print_ratio("update_workspace_settings", command, floor);
    std::filesystem::remove_all(root);
    return 0;
}
