// The JSON reader on any bytes: it answers a value or an error with a
// position inside the text, and whatever it reads, the writer writes in a
// form that reads back to the same text.
// fuzz dictionary: json.dict
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "json/write.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = tf::json::parse(text);
    if (!parsed) {
        require(parsed.error().at.offset <= size && parsed.error().at.line >= 1);
        (void)parsed.error().text();
        return 0;
    }
    tf::json::Value& v = *parsed;
    (void)v.describe();
    for (bool pretty : {false, true}) {
        const std::string once = tf::json::to_string(v, pretty);
        auto again = tf::json::parse(once);
        require(again.has_value());
        require(tf::json::to_string(*again, pretty) == once);
    }
    v.dedupe_keys_last_wins();
    (void)tf::json::to_string(v);
    return 0;
}
