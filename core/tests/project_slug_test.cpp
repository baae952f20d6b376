/*
 * Checks how a title becomes a slug of lower-case ASCII letters, digits and dashes, and how a
 * project id joins that slug to the start of a UUID.
 */
#include <gtest/gtest.h>

#include <regex>

#include "commands/slug.hpp"
#include "clock.hpp"

namespace tf {
namespace {

TEST(ProjectSlug, TitlesBecomeSlugs) {
    struct Case { std::string title; std::string slug; };
    // 39 letters, a dash and seven more letters make 47 characters, so a cut at 40 falls right
    // after the dash.
    const std::string forty_one = std::string(39, 'a') + "-bbbbbbb";
    const Case cases[] = {
        {"Cabled Autumn Sweater", "cabled-autumn-sweater"},
        {"", "project"},
        {"  !?. -- ,;  ", "project"},
        {"  Pull-\xC3\xBC" "ber, 2nd try!  ", "pull-ber-2nd-try"},
        {"\xC4\xB0zmir", "i-zmir"},                      // U+0130 lower-cases to i and a combining dot
        {"\xE2\x84\xAA" "ELVIN", "kelvin"},              // U+212A lower-cases to k
        {"\xE2\x84\xAB" "ngstr\xC3\xB6m", "ngstr-m"},    // U+212B lower-cases to a non-ASCII letter
        {"\xCE\xA3\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1 Shawl", "shawl"},
        {"\xF0\x9F\xA7\xB6 Hat \xF0\x9F\xA7\xB6", "hat"},
        {"MiXeD 123 Case", "mixed-123-case"},
        {"a\tb\nc", "a-b-c"},
        {forty_one, std::string(39, 'a') + "-"},         // the cut may leave a trailing '-'
        {std::string(50, 'x'), std::string(40, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(slug_from_title(c.title), c.slug) << c.title;
}

TEST(ProjectSlug, IdIsSlugDashAndEightUuidCharacters) {
    EXPECT_EQ(project_id_from_title("Cabled Autumn Sweater", "3f9a0c1e-1111-4222-8333-444455556666"),
              "cabled-autumn-sweater-3f9a0c1e");
    // The slug is cut to 39 letters and a dash, then come the joining dash and eight UUID
    // characters. That gives the two dashes in the pattern and 40 + 1 + 8 = 49 characters.
    const std::string long_id = project_id_from_title(std::string(39, 'a') + " more", new_uuid_v4());
    EXPECT_TRUE(std::regex_match(long_id, std::regex(std::string(39, 'a') + "--[0-9a-f]{8}"))) << long_id;
    EXPECT_EQ(long_id.size(), 49u);
}

}  // namespace
}  // namespace tf
