// tallyfold-driver: reads one request per line on standard input,
//   {"id": ANY, "cmd": NAME, "args": VALUE}
// and writes one answer line per request on standard output,
//   {"id": ANY, "ok": VALUE} or {"id": ANY, "err": TEXT}
// flushed at once. Sync commands answer in order, async ones when they
// finish; the driver exits when input has ended and every call is answered.
// Dialogs answer from the options, in order: --pick PATH, --cancel.
// `tallyfold-driver --command-table` prints the command table as one JSON
// array ({"name", "kind", "keys"} per command, in table order) and exits;
// `--record-fields` prints the fields of the records the commands exchange
// ({"name", "fields"} per record; see records/record_fields.hpp) and exits.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "dispatch.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "scripted_dialogs.hpp"

namespace {

std::mutex out_mutex;

void emit(const std::string& id_json, const tf::Answer& a) {
    const std::string line = a.envelope(id_json) + "\n";
    std::lock_guard lock(out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--command-table") {
        std::printf("%s\n", tf::command_table_json().c_str());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--record-fields") {
        std::printf("%s\n", tf::record_fields_json().c_str());
        return 0;
    }
    auto dialogs = std::make_shared<tf::ScriptedDialogs>();
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        if (arg == "--pick" && k + 1 < argc) {
            dialogs->pick(argv[++k]);
        } else if (arg == "--cancel") {
            dialogs->dismiss();
        } else {
            std::fprintf(stderr,
                         "usage: tallyfold-driver [--pick PATH | --cancel]... | --command-table | --record-fields\n");
            return 2;
        }
    }
    tf::App app(dialogs);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Bytes sent as arrays of numbers are read as bytes, and the request's
        // own tree goes before its arguments are read again by the command:
        // a file sent that way is held about twice, not fifty times over.
        std::string id_json, name;
        std::optional<std::pair<std::size_t, std::size_t>> args_span;
        {
            auto req = tf::json::parse(line, {.byte_arrays = true});
            if (!req) {
                emit("null", tf::Answer::error_text("bad request: " + req.error().text()));
                continue;
            }
            const tf::json::Value* id = req->find("id");
            const tf::json::Value* cmd = req->find("cmd");
            id_json = id ? tf::json::to_string(*id) : "null";
            if (!cmd || !cmd->is_string()) {
                emit(id_json, tf::Answer::error_text("bad request: \"cmd\" must be a string"));
                continue;
            }
            name = cmd->as_string();
            if (const tf::json::Value* args = req->find("args")) args_span = {args->begin_offset, args->end.offset};
        }
        // The raw text of "args" goes to the argument readers unchanged,
        // cut out of the line where it lies; absent means {}.
        std::string args_text = "{}";
        if (args_span) {
            line.erase(args_span->second);
            line.erase(0, args_span->first);
            args_text = std::move(line);
        }
        bool known = app.dispatch_command(name, std::move(args_text), [id_json](tf::Answer a) { emit(id_json, a); });
        if (!known) emit(id_json, tf::Answer::error_text(tf::command_not_found_text(name)));
    }
    app.wait_idle();
    return 0;
}
