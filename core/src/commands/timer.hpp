#pragma once
// The time tracker of a project: timer.json and the four timer commands.
// The core never ticks; an open session is only its stored start time.
#include <string_view>

#include "command.hpp"
#include "records/timer.hpp"

namespace tf {

// Ends the open session, if any, at the clock's time: records it with its
// whole seconds (a start in the future or one that does not parse counts 0)
// and adds them to the total.
void close_active_session(TimerFile& timer, const Clock& clock);

Result<TimerState> get_timer(CommandContext& ctx, std::string_view project_id);
Result<TimerState> start_timer(CommandContext& ctx, std::string_view project_id);
Result<TimerState> stop_timer(CommandContext& ctx, std::string_view project_id);
Result<TimerState> reset_timer(CommandContext& ctx, std::string_view project_id);

}  // namespace tf
