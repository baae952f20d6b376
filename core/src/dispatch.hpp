#pragma once
// The command layer: the table of every family's commands, dispatch by
// exact name, and the App that a host (the GTK program, the command driver,
// a test) holds for the program's life.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "arrival_order.hpp"
#include "command.hpp"
#include "task_runtime.hpp"

namespace tf {

// Every command family's rows, in family order (commands/families.hpp).
std::span<const CommandRow> command_table();
const CommandRow* find_command(std::string_view name);
// The table as one JSON array, in table order:
// [{"name":"increment_main","kind":"sync","keys":["projectId","delta"]},...]
std::string command_table_json();
// The records the commands' answers and arguments carry, with the records
// they hold, each with its fields as read and written, in table order
// (records/record_fields.hpp).
std::string record_fields_json();

// Carries one answer back; called exactly once, possibly on a worker thread.
using Responder = std::move_only_function<void(Answer)>;

class App {
public:
    explicit App(std::shared_ptr<DialogService> dialogs,
                 std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>(),
                 unsigned workers = 4);
    ~App();

    // false when the name is no command (the caller then answers
    // "Command <name> not found"). Sync commands answer before this returns;
    // async ones answer from a worker of the task runtime.
    bool dispatch_command(std::string_view name, Payload payload, Responder respond);

    AppState& state() { return state_; }
    void wait_idle() { runtime_.wait_idle(); }

private:
    AppState state_;
    std::shared_ptr<DialogService> dialogs_;
    std::shared_ptr<const Clock> clock_;
    ArrivalOrder arrival_order_;
    TaskRuntime runtime_;
};

}  // namespace tf
