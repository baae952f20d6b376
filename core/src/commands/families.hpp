#pragma once
// The command families that make up the command table, one per source file
// in this folder.
#include <array>
#include <span>

namespace tf {

struct CommandSpec;
using CommandFamily = std::span<const CommandSpec> (*)();

std::span<const CommandSpec> workspace_commands();
std::span<const CommandSpec> projects_commands();
std::span<const CommandSpec> timer_commands();
std::span<const CommandSpec> counters_commands();

inline auto command_families() {
    return std::to_array<CommandFamily>({
        workspace_commands,
        projects_commands,
        timer_commands,
        counters_commands,
    });
}

}  // namespace tf
