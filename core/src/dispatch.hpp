#pragma once
// The command layer: the table of every command with its kind and argument
// keys, dispatch by exact name, and the App that a host (the GTK program, the
// command driver, a test) holds for the program's life.
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "answer.hpp"
#include "args.hpp"
#include "clock.hpp"
#include "dialogs.hpp"
#include "state.hpp"
#include "task_runtime.hpp"

namespace tf {

// What a command body is given besides its arguments.
struct CommandContext {
    AppState& state;
    DialogService& dialogs;
    const Clock& clock;
};

enum class CommandKind { Sync, Async };

struct CommandSpec {
    std::string_view name;
    CommandKind kind;
    std::array<std::string_view, 6> keys;  // argument keys in reading order
    Answer (*run)(CommandContext&, Args&);
};

// Every command family's rows (one source file per family under commands/).
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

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
    TaskRuntime runtime_;
};

std::string command_not_found_text(std::string_view name);

}  // namespace tf
