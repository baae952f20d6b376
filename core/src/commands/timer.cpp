#include "commands/timer.hpp"

#include <chrono>
#include <limits>

#include "commands/families.hpp"
#include "records/record_file.hpp"

namespace tf {
namespace {

// The timer file of a project in the chosen workspace. A missing file (or
// project folder) is a fresh tracker; a file that is there but cannot be
// read still holds the total and the sessions, so it fails instead.
auto timer_file(std::string_view project_id) { return rec::at(paths::part_path, project_id, paths::kTimerPart); }
constexpr auto kFreshIfMissing = rec::IfMissing::Default;

// A total at the top of its range stays there: wrapping round to a small
// number would throw away all the time counted so far.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

void close_active_session(TimerFile& timer, const Clock& clock) {
    if (!timer.active_session_started_at) return;
    std::string started = std::move(*timer.active_session_started_at);
    timer.active_session_started_at.reset();
    const TimePoint now = clock.now();
    std::uint64_t elapsed = 0;
    if (auto start = parse_rfc3339(started); start && *start < now)
        elapsed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - *start).count());
    timer.sessions.push_back({new_uuid_v4(), std::move(started), format_rfc3339(now), elapsed});
    timer.total_seconds = saturating_add(timer.total_seconds, elapsed);
}

Result<TimerState> get_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(TimerFile timer, rec::load<TimerFile>(ctx, timer_file(project_id), kFreshIfMissing));
    return TimerState::of(timer);
}

Result<TimerState> start_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::part_path(ws.root, project_id, paths::kTimerPart));
    TF_TRY_ASSIGN(TimerFile timer, rec::load<TimerFile>(*ws.storage, file, kFreshIfMissing));
    // A running session keeps its start; the file is not rewritten.
    if (timer.active_session_started_at) return TimerState::of(timer);
    timer.active_session_started_at = now_rfc3339(ctx.clock);
    TF_TRY(rec::store(*ws.storage, file, timer));
    return TimerState::of(timer);
}

Result<TimerState> stop_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(TimerFile timer, rec::modify<TimerFile>(ctx, timer_file(project_id), kFreshIfMissing,
                                                          [&](TimerFile& t) { close_active_session(t, ctx.clock); }));
    return TimerState::of(timer);
}

Result<TimerState> reset_timer(CommandContext& ctx, std::string_view project_id) {
    const TimerFile fresh;
    TF_TRY(rec::store(ctx, timer_file(project_id), fresh));
    return TimerState::of(fresh);
}

std::vector<CommandRow> timer_commands() {
    return {
        sync_command("get_timer", get_timer, "projectId"),
        sync_command("start_timer", start_timer, "projectId"),
        sync_command("stop_timer", stop_timer, "projectId"),
        sync_command("reset_timer", reset_timer, "projectId"),
    };
}

}  // namespace tf
