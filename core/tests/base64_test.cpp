/*
 * Checks base64_encode with two, one and no padding signs, and how data_url joins a media type and
 * the encoded bytes.
 */
#include "base64.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case { std::string bytes; const char* text; };
    // The last input gives its length because it ends in a NUL, which a plain literal would lose.
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf\x00", 4), "+/+/AA=="},
    };
    for (const auto& c : cases) EXPECT_EQ(base64_encode(c.bytes), c.text) << c.bytes;
}

TEST(Base64, DataUrls) {
    EXPECT_EQ(data_url("image/jpeg", "foobar"), "data:image/jpeg;base64,Zm9vYmFy");
    EXPECT_EQ(data_url("application/octet-stream", ""), "data:application/octet-stream;base64,");
}

}  // namespace
}  // namespace tf::test
