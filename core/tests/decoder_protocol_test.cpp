// What the core takes from a worker's reply: the description of a failure
// reaches an answer as one line of valid text, whatever bytes the engine's
// message held.
#include <gtest/gtest.h>

#include "decoder/protocol.hpp"

namespace tf::test {
namespace {

TEST(DecoderReplies, AFailuresDescriptionIsOneLineOfText) {
    struct Case { std::string sent; std::string taken; };
    const Case cases[] = {
        {"failed to load truetype font\n", "failed to load truetype font"},
        {"line one\r\nline two\tand a tab", "line one line two and a tab"},
        {"\x1b[31mcoloured\x1b[0m", "[31mcoloured [0m"},
        {"a\x7f" "b\xc2\x85" "c", "a b c"},       // DEL and NEL (a C1 control)
        {"caf\xc3\xa9 \xff!", "caf\xc3\xa9 \xef\xbf\xbd!"},  // text kept, a stray byte replaced
        {"  \n\n ", ""},
    };
    for (const Case& c : cases) {
        decoder::Reply sent;
        sent.failed_at = decoder::FailedAt::Render;
        sent.why = c.sent;
        const std::string bytes = decoder::encode_reply(sent);
        auto taken = decoder::parse_reply(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(taken) << taken.error().text();
        EXPECT_EQ(taken->why, c.taken);
    }
}

}  // namespace
}  // namespace tf::test
