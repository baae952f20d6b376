#pragma once
// The command families that make up the command table, one per source file
// in this folder, in table order.
#include <array>
#include <vector>

namespace tf {

struct CommandSpec;
using CommandFamily = std::vector<CommandSpec> (*)();

std::vector<CommandSpec> workspace_commands();
std::vector<CommandSpec> projects_commands();
std::vector<CommandSpec> timer_commands();
std::vector<CommandSpec> counters_commands();
std::vector<CommandSpec> patterns_commands();
std::vector<CommandSpec> annotations_commands();
std::vector<CommandSpec> notes_commands();
std::vector<CommandSpec> stash_commands();
std::vector<CommandSpec> export_commands();

inline auto command_families() {
    return std::to_array<CommandFamily>({
        workspace_commands,
        projects_commands,
        timer_commands,
        counters_commands,
        patterns_commands,
        annotations_commands,
        notes_commands,
        stash_commands,
        export_commands,
    });
}

}  // namespace tf
