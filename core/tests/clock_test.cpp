/*
 * Checks that RFC 3339 times are parsed, brought to UTC and written back, and that new ids have
 * the version 4 UUID form.
 */
#include <gtest/gtest.h>

#include <regex>

#include "clock.hpp"

namespace tf {
namespace {

TEST(Clock, TimestampsCarryAFractionOnlyWhenItIsNotZero) {
    struct Case { const char* in; const char* out; };
    // Fractions are written with three, six or nine digits, so .2501 becomes .250100. The offset
    // is taken off: 12:30 at +02:30 is 10:00 in UTC.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00+00:00"},
        {"2024-05-01T10:00:00.250+00:00", "2024-05-01T10:00:00.250+00:00"},
        {"2024-05-01T10:00:00.2501+00:00", "2024-05-01T10:00:00.250100+00:00"},
        {"2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001+00:00"},
        {"2024-05-01T12:30:00+02:30", "2024-05-01T10:00:00+00:00"},
        {"2024-05-01t09:00:00-01:00", "2024-05-01T10:00:00+00:00"},
    };
    for (const auto& c : cases) {
        auto t = parse_rfc3339(c.in);
        ASSERT_TRUE(t) << c.in;
        EXPECT_EQ(format_rfc3339(*t), c.out);
    }
    // An offset is required and needs its colon, and the day must exist in its month. The years
    // 1000 and 9999 are well formed but still refused.
    for (const char* bad : {"", "2024-05-01", "2024-05-01T10:00:00", "2024-13-01T10:00:00Z", "2024-02-30T10:00:00Z",
                            "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+0000", "2024-05-01T10:00:00Zjunk",
                            "1000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"})
        EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(Clock, UuidsAreVersionFour) {
    // The fixed 4 is the version digit, and [89ab] holds the variant bits.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::string a = new_uuid_v4(), b = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tf
