#include "dispatch.hpp"

#include <vector>

#include "commands/families.hpp"
#include "json/write.hpp"

namespace tf {

std::span<const CommandRow> command_table() {
    static const std::vector<CommandRow> table = [] {
        std::vector<CommandRow> t;
        for (auto family : command_families())
            for (CommandRow& c : family()) t.push_back(std::move(c));
        return t;
    }();
    return table;
}

// Exact, case-sensitive match of the whole name; nothing is allocated.
const CommandRow* find_command(std::string_view name) {
    for (const CommandRow& c : command_table())
        if (c.name.size() == name.size() && c.name == name) return &c;
    return nullptr;
}

std::string command_table_json() {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    for (const CommandRow& c : command_table()) {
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

std::string record_fields_json() {
    rec::RecordCatalog catalog;
    for (const CommandRow& c : command_table()) c.add_records(catalog);
    return catalog.json();
}

App::App(std::shared_ptr<DialogService> dialogs, std::shared_ptr<const Clock> clock, unsigned workers)
    : dialogs_(std::move(dialogs)), clock_(std::move(clock)), runtime_(workers) {}

App::~App() = default;

bool App::dispatch_command(std::string_view name, Payload payload, Responder respond) {
    const CommandRow* row = find_command(name);
    if (!row) return false;
    auto run = [this, row](const Payload& p) {
        CommandContext ctx{state_, *dialogs_, *clock_};
        return row->run(ctx, Args(row->name, p));
    };
    if (row->kind == CommandKind::Sync) {
        respond(*run(payload).wait());
        return true;
    }
    // Arguments of an async command are read on its worker, like its body.
    // A body that waits for a decoder gives the worker back meanwhile; its
    // answer comes from whichever worker runs the rest.
    runtime_.spawn([this, run, payload = std::move(payload), respond = std::move(respond)]() mutable {
        run(payload).start(runtime_, [held = runtime_.hold(), respond = std::move(respond)](Result<Answer> a) mutable {
            respond(std::move(*a));
        });
    });
    return true;
}

}  // namespace tf
