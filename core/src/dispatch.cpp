#include "dispatch.hpp"

#include <vector>

#include "commands/families.hpp"

namespace tf {

std::span<const CommandSpec> command_table() {
    static const std::vector<CommandSpec> table = [] {
        std::vector<CommandSpec> t;
        for (auto family : command_families())
            for (const CommandSpec& c : family()) t.push_back(c);
        return t;
    }();
    return table;
}

// Exact, case-sensitive match of the whole name; nothing is allocated.
const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& c : command_table())
        if (c.name.size() == name.size() && c.name == name) return &c;
    return nullptr;
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

App::App(std::shared_ptr<DialogService> dialogs, std::shared_ptr<const Clock> clock, unsigned workers)
    : dialogs_(std::move(dialogs)), clock_(std::move(clock)), runtime_(workers) {}

App::~App() = default;

bool App::dispatch_command(std::string_view name, Payload payload, Responder respond) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    if (spec->kind == CommandKind::Sync) {
        CommandContext ctx{state_, *dialogs_, *clock_};
        Args args(spec->name, payload);
        respond(spec->run(ctx, args));
        return true;
    }
    // Arguments of an async command are read on its worker, like its body.
    runtime_.spawn([this, spec, payload = std::move(payload), respond = std::move(respond)]() mutable {
        CommandContext ctx{state_, *dialogs_, *clock_};
        Args args(spec->name, payload);
        respond(spec->run(ctx, args));
    });
    return true;
}

}  // namespace tf
