// tallyfold-driver: reads one request per line on standard input,
//   {"id": ANY, "cmd": NAME, "args": VALUE}
// and writes one answer line per request on standard output,
//   {"id": ANY, "ok": VALUE} or {"id": ANY, "err": TEXT}
// flushed at once. Sync commands answer in order, async ones when they
// finish; the driver exits when input has ended and every call is answered.
// Dialogs answer from the options, in order: --pick PATH, --cancel.
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>

#include "dispatch.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace {

class ScriptedDialogs final : public tf::DialogService {
public:
    void add(tf::DialogAnswer a) { answers_.push_back(std::move(a)); }
    tf::DialogAnswer pick_folder() override { return next(); }
    tf::DialogAnswer pick_file(const std::vector<tf::FileFilter>&) override { return next(); }
    tf::DialogAnswer save_file(const std::vector<tf::FileFilter>&, const std::string&) override { return next(); }

private:
    tf::DialogAnswer next() {
        std::lock_guard lock(mutex_);
        if (answers_.empty()) return {};  // no scripted answer: the user dismisses it
        tf::DialogAnswer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    std::mutex mutex_;
    std::deque<tf::DialogAnswer> answers_;
};

std::mutex out_mutex;

void emit(const std::string& id_json, const tf::Answer& a) {
    std::string line = "{\"id\":" + id_json + (a.ok ? ",\"ok\":" : ",\"err\":") + a.json + "}\n";
    std::lock_guard lock(out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        if (arg == "--pick" && k + 1 < argc) {
            dialogs->add({tf::DialogAnswer::Kind::Picked, argv[++k], {}});
        } else if (arg == "--cancel") {
            dialogs->add({tf::DialogAnswer::Kind::Dismissed, {}, {}});
        } else {
            std::fprintf(stderr, "usage: tallyfold-driver [--pick PATH | --cancel]...\n");
            return 2;
        }
    }
    tf::App app(dialogs);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = tf::json::parse(line);
        if (auto* pe = std::get_if<tf::json::ParseError>(&parsed)) {
            emit("null", tf::Answer::error_text("bad request: " + pe->text()));
            continue;
        }
        const tf::json::Value& req = std::get<tf::json::Value>(parsed);
        const tf::json::Value* id = req.find("id");
        const tf::json::Value* cmd = req.find("cmd");
        std::string id_json = id ? tf::json::to_string(*id) : "null";
        if (!cmd || !cmd->is_string()) {
            emit(id_json, tf::Answer::error_text("bad request: \"cmd\" must be a string"));
            continue;
        }
        // The raw text of "args" goes to the argument readers unchanged; absent means {}.
        const tf::json::Value* args = req.find("args");
        std::string args_text =
            args ? line.substr(args->begin_offset, args->end.offset - args->begin_offset) : std::string("{}");
        const std::string name = cmd->as_string();
        bool known = app.dispatch_command(name, args_text, [id_json](tf::Answer a) { emit(id_json, a); });
        if (!known) emit(id_json, tf::Answer::error_text(tf::command_not_found_text(name)));
    }
    app.wait_idle();
    return 0;
}
