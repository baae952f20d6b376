#include "dispatch.hpp"

#include <malloc.h>

#include <optional>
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

namespace {

// Rendered pages, photos and pattern files pass through as buffers of
// hundreds of kilobytes to megabytes: read, then written into an answer
// that goes once sent. By default glibc maps each buffer of that size on its
// own and unmaps it when freed, or gives the top of a thread's heap back, so
// every answer faulted in each of its pages anew, and on a virtual machine a
// fault costs more than copying the page: a cached page took 16 ms instead
// of 1. Kept in the heap, a freed buffer's pages serve the next one. Larger
// buffers are still mapped apart and given back at once.
void keep_freed_buffers_for_reuse() {
    static const bool once = [] {
        ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
        return true;
    }();
    (void)once;
}

}  // namespace

App::App(std::shared_ptr<DialogService> dialogs, std::shared_ptr<const Clock> clock, unsigned workers)
    : dialogs_(std::move(dialogs)), clock_(std::move(clock)), runtime_(workers) {
    keep_freed_buffers_for_reuse();
}

App::~App() = default;

bool App::dispatch_command(std::string_view name, Payload payload, Responder respond) {
    const CommandRow* row = find_command(name);
    if (!row) return false;
    auto run = [this, row, asked_at = std::chrono::steady_clock::now()](const Payload& p) {
        CommandContext ctx{state_, *dialogs_, *clock_, asked_at};
        return row->run(ctx, Args(row->name, p));
    };
    if (row->kind == CommandKind::Sync) {
        respond(*run(payload).wait());
        return true;
    }
    // Arguments of an async command are read on its worker, like its body.
    // A body that waits for a decoder gives the worker back meanwhile; its
    // answer comes from whichever worker runs the rest.
    std::optional<std::uint64_t> place;
    if (row->in_arrival_order) place = arrival_order_.take_place();
    runtime_.spawn([this, run, place, payload = std::move(payload), respond = std::move(respond)]() mutable {
        auto start = [this, answer = run(payload), respond = std::move(respond)]() mutable {
            std::move(answer).start(runtime_, [held = runtime_.hold(), respond = std::move(respond)](Result<Answer> a) mutable {
                respond(std::move(*a));
            });
        };
        if (place) arrival_order_.start_in_turn(*place, std::move(start));
        else start();
    });
    return true;
}

}  // namespace tf
