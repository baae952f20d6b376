#include "commands/timer.hpp"

#include <cerrno>
#include <chrono>
#include <limits>

#include "commands/families.hpp"
#include "paths.hpp"

namespace tf {
namespace {

bool is_missing_file(const AppError& e) { return e == AppError::io_errno(ENOENT); }

Status write_timer(const Storage& storage, const Path& file, const TimerFile& timer) {
    return storage.write_atomic(file, rec::to_pretty(timer));
}

struct TimerPlace {
    Workspace ws;
    Path file;
};

Result<TimerPlace> timer_place(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::timer_path(ws.root, project_id));
    return TimerPlace{std::move(ws), std::move(file)};
}

// A total at the top of its range stays there: wrapping round to a small
// number would throw away all the time counted so far.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

Result<TimerFile> load_timer(const Storage& storage, const Path& file) {
    auto text = storage.read_to_string(file);
    if (!text) {
        // Only a file that is not there is a fresh tracker. A file that is
        // there but cannot be read still holds the total and the sessions;
        // taking it as empty would let the next write wipe them.
        if (is_missing_file(text.error())) return TimerFile{};
        return fail(text.error());
    }
    return rec::from_text<TimerFile>(*text);
}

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
    TF_TRY_ASSIGN(TimerPlace at, timer_place(ctx, project_id));
    TF_TRY_ASSIGN(TimerFile timer, load_timer(*at.ws.storage, at.file));
    return TimerState::of(timer);
}

Result<TimerState> start_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(TimerPlace at, timer_place(ctx, project_id));
    TF_TRY_ASSIGN(TimerFile timer, load_timer(*at.ws.storage, at.file));
    // A running session keeps its start; the file is not rewritten.
    if (timer.active_session_started_at) return TimerState::of(timer);
    timer.active_session_started_at = now_rfc3339(ctx.clock);
    TF_TRY(write_timer(*at.ws.storage, at.file, timer));
    return TimerState::of(timer);
}

Result<TimerState> stop_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(TimerPlace at, timer_place(ctx, project_id));
    TF_TRY_ASSIGN(TimerFile timer, load_timer(*at.ws.storage, at.file));
    close_active_session(timer, ctx.clock);
    TF_TRY(write_timer(*at.ws.storage, at.file, timer));
    return TimerState::of(timer);
}

Result<TimerState> reset_timer(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(TimerPlace at, timer_place(ctx, project_id));
    const TimerFile fresh;
    TF_TRY(write_timer(*at.ws.storage, at.file, fresh));
    return TimerState::of(fresh);
}

namespace {

template <Result<TimerState> (*Body)(CommandContext&, std::string_view)>
Answer cmd_timer(CommandContext& ctx, Args& a) {
    std::string id;
    if (!a.string("projectId", id)) return a.refusal();
    return answer(Body(ctx, id));
}

constexpr CommandSpec kCommands[] = {
    {"get_timer", CommandKind::Sync, {"projectId"}, cmd_timer<get_timer>},
    {"start_timer", CommandKind::Sync, {"projectId"}, cmd_timer<start_timer>},
    {"stop_timer", CommandKind::Sync, {"projectId"}, cmd_timer<stop_timer>},
    {"reset_timer", CommandKind::Sync, {"projectId"}, cmd_timer<reset_timer>},
};

}  // namespace

std::span<const CommandSpec> timer_commands() { return kCommands; }

}  // namespace tf
