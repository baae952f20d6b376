#pragma once
// What a command body is given besides its arguments.
#include "clock.hpp"
#include "dialogs.hpp"
#include "state.hpp"

namespace tf {

struct CommandContext {
    AppState& state;
    DialogService& dialogs;
    const Clock& clock;
};

}  // namespace tf
