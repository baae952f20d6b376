#include "dispatch.hpp"

#include <vector>

#include "commands/families.hpp"
#include "json/write.hpp"

namespace tf {

std::span<const CommandSpec> command_table() {
    static const std::vector<CommandSpec> table = [] {
        std::vector<CommandSpec> t;
        for (auto family : command_families())
            for (CommandSpec& c : family()) t.push_back(std::move(c));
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

std::string command_table_json() {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    for (const CommandSpec& c : command_table()) {
        w.begin_object();
        w.key("name");
        w.string(c.name);
        w.key("kind");
        w.string(c.kind == CommandKind::Sync ? "sync" : "async");
        w.key("keys");
        w.begin_array();
        for (std::string_view key : c.keys) w.string(key);
        w.end_array();
        w.end_object();
    }
    w.end_array();
    return out;
}

App::App(std::shared_ptr<DialogService> dialogs, std::shared_ptr<const Clock> clock, unsigned workers)
    : dialogs_(std::move(dialogs)), clock_(std::move(clock)), runtime_(workers) {}

App::~App() = default;

bool App::dispatch_command(std::string_view name, Payload payload, Responder respond) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    auto run = [this, spec](const Payload& p) {
        CommandContext ctx{state_, *dialogs_, *clock_};
        return spec->run(ctx, Args(spec->name, p));
    };
    if (spec->kind == CommandKind::Sync) {
        respond(run(payload));
        return true;
    }
    // Arguments of an async command are read on its worker, like its body.
    runtime_.spawn([run, payload = std::move(payload), respond = std::move(respond)]() mutable {
        respond(run(payload));
    });
    return true;
}

}  // namespace tf
