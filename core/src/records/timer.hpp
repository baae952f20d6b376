#pragma once
// timer.json: a project's time tracker, its total, its open session and the
// sessions closed so far; and TimerState, what the timer commands answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

struct TimerSession {
    std::string id;
    std::string started_at;  // copied unchanged from the open session's start
    std::string ended_at;
    std::uint64_t duration_s = 0;

    static constexpr std::string_view record_name = "TimerSession";
    template <class V> static void fields(V& v) {
        v.field("id", &TimerSession::id);
        v.field("started_at", &TimerSession::started_at);
        v.field("ended_at", &TimerSession::ended_at);
        v.field("duration_s", &TimerSession::duration_s);
    }
};

// A default-constructed TimerFile is the fresh tracker: version 1, total 0,
// no open session, no sessions.
struct TimerFile {
    std::uint32_t version = 1;
    // Kept as stored, never recomputed from the sessions.
    std::uint64_t total_seconds = 0;
    // Any text; it is parsed only when the session is closed.
    std::optional<std::string> active_session_started_at;
    std::vector<TimerSession> sessions;  // oldest first

    static constexpr std::string_view record_name = "TimerFile";
    template <class V> static void fields(V& v) {
        v.field("version", &TimerFile::version);
        v.field("total_seconds", &TimerFile::total_seconds);
        v.field("active_session_started_at", &TimerFile::active_session_started_at);
        v.field("sessions", &TimerFile::sessions);
    }
};

struct TimerState {
    std::uint64_t total_seconds = 0;
    std::optional<std::string> active_session_started_at;

    static constexpr std::string_view record_name = "TimerState";
    template <class V> static void fields(V& v) {
        v.field("total_seconds", &TimerState::total_seconds);
        v.field("active_session_started_at", &TimerState::active_session_started_at);
    }

    static TimerState of(const TimerFile& f) { return {f.total_seconds, f.active_session_started_at}; }
};

}  // namespace tf
