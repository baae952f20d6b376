// One sync command that rewrites a record (update_workspace_settings through
// the dispatcher) beside the floor: the same read, temporary write, fsync
// and rename done with plain system calls.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"

namespace {

void floor_rewrite(const std::filesystem::path& target) {
    std::string data;
    {
        int fd = ::open(target.c_str(), O_RDONLY);
        char buf[8192];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
    }
    const std::filesystem::path tmp = target.parent_path() / "workspace.tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), target.c_str());
    int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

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
    auto floor = tf::bench::measure(iterations, [&] { floor_rewrite(root / "workspace.json"); });

    std::printf("workspace.json rewrite, %d iterations each, on %s\n", iterations, root.c_str());
    tf::bench::print_row("update_workspace_settings through the dispatcher", command);
    tf::bench::print_row("floor: read, write tmp, fsync, rename, fsync dir", floor);
    tf::bench::print_ratio("update_workspace_settings", command, floor);
    std::filesystem::remove_all(root);
    return 0;
}
