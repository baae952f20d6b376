#pragma once
// What a command body is given besides its arguments.
#include <chrono>

#include "clock.hpp"
#include "dialogs.hpp"
#include "state.hpp"

namespace tf {

struct CommandContext {
    AppState& state;
    DialogService& dialogs;
    const Clock& clock;
    // When the call arrived, in the order calls arrive: an asynchronous body
    // runs on whichever task thread is free, so the order bodies run in says
    // nothing of the order they were asked in.
    std::chrono::steady_clock::time_point asked_at = std::chrono::steady_clock::now();
};

}  // namespace tf
