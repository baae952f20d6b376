#pragma once
// Time stamps, ids and the clock that command bodies read the time from
// (a test may hand them a clock of its own).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tf {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override;
};

// UTC, "+00:00", and a fraction of 3, 6 or 9 digits only when it is not zero:
// 2024-05-01T10:00:00+00:00, 2024-05-01T10:00:00.250+00:00.
std::string format_rfc3339(TimePoint t);
std::string now_rfc3339(const Clock& clock);

// Reads an RFC 3339 date-time with "Z" or a ±hh:mm offset; nullopt otherwise.
std::optional<TimePoint> parse_rfc3339(std::string_view text);

// A random version-4 UUID, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

}  // namespace tf
