/*
 * Reads the system clock, converts time points to RFC 3339 text and back, and makes random UUIDs.
 * Text is written in UTC and a parsed offset is taken off again, so both directions meet on one
 * count of nanoseconds since 1970. The parser matches the whole text first and only then checks
 * the date and time of day, before computing with them.
 */
#include "clock.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tf {

TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::string format_rfc3339(TimePoint t) {
    using namespace std::chrono;
    // Rounds towards the past, so the time of day is never negative: one second before 1970 is
    // 23:59:59 on 1969-12-31.
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss<nanoseconds> hms{t - day};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                          static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                          static_cast<long>(hms.seconds().count()));
    std::string s(buf, static_cast<std::size_t>(n));
    long long ns = hms.subseconds().count();
    if (ns != 0) {
        // The shortest width that loses nothing: 250000000 ns gives ".250", 250001000 gives
        // ".250001".
        if (ns % 1000000 == 0) std::snprintf(buf, sizeof buf, ".%03lld", ns / 1000000);
        else if (ns % 1000 == 0) std::snprintf(buf, sizeof buf, ".%06lld", ns / 1000);
        else std::snprintf(buf, sizeof buf, ".%09lld", ns);
        s += buf;
    }
    s += "+00:00";
    return s;
}

std::string now_rfc3339(const Clock& clock) { return format_rfc3339(clock.now()); }

namespace {
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t k = 0; k < n; ++k) {
        char c = s[at + k];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}
}  // namespace

std::optional<TimePoint> parse_rfc3339(std::string_view s) {
    using namespace std::chrono;
    int y, mo, d, h, mi, se;
    // The length check must come before the fixed positions are indexed: 19 characters up to the
    // seconds and at least one for the zone.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    std::size_t i = 19;
    long long frac_ns = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        // The first digit counts 100 ms, so ".25" adds 200000000 + 50000000. After nine digits the
        // scale is 0, and further ones are accepted without effect.
        long long scale = 100000000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            frac_ns += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    if (i >= s.size()) return std::nullopt;
    int offset_min = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset_min = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Second 60 is allowed for leap seconds; the sum below carries it into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    // A nanosecond count reaches about 292 years either side of 1970; a
    // time outside that is refused rather than wrapped into a wrong one.
    if (y < 1678 || y > 2261) return std::nullopt;
    TimePoint t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + nanoseconds{frac_ns};
    // A zone ahead of UTC shows a later local time, hence the minus: 12:00+02:00 is 10:00 UTC.
    return t - minutes{offset_min};
}

std::string new_uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    std::size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until all
    // 16 are filled.
    while (got < b.size()) {
        ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // No system randomness: fall back to the library's generator.
            std::random_device rd;
            for (auto& x : b) x = static_cast<std::uint8_t>(rd());
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // The version goes into the upper half of byte 6 and the variant into the top two bits of byte
    // 8: 0xFF becomes 0x4F and 0xBF. The other 122 bits stay as drawn.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) s += '-';
        s += hex[b[k] >> 4];
        s += hex[b[k] & 15];
    }
    return s;
}

}  // namespace tf
