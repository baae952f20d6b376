#pragma once
// The command families that make up the command table, in table order. A
// family's rows are in the source file of its name in this folder
// (timer_commands() in timer.cpp); its bodies may live in more files than
// that one: the export family's imports are in import.cpp, project ids come
// from slug.cpp, and page rendering from ../pdf and ../decoder. Patterns and
// annotations are two families of one subject, each with a file of its own.
#include <array>
#include <vector>

namespace tf {

struct CommandRow;
using CommandFamily = std::vector<CommandRow> (*)();

std::vector<CommandRow> workspace_commands();
std::vector<CommandRow> projects_commands();
std::vector<CommandRow> timer_commands();
std::vector<CommandRow> counters_commands();
std::vector<CommandRow> patterns_commands();
std::vector<CommandRow> annotations_commands();
std::vector<CommandRow> notes_commands();
std::vector<CommandRow> stash_commands();
std::vector<CommandRow> export_commands();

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
