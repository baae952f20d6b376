// The reader of every kind of record file (records/file_kinds.hpp) on any
// text: a record or a "JSON error" text, and a record that was read is
// written in a form that reads back to the same record.
// fuzz dictionary: json.dict
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/file_kinds.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

template <class T>
void round_trip(std::string_view text) {
    auto read = tf::rec::from_text<T>(text);
    if (!read) {
        require(read.error().kind() == tf::AppError::Kind::Json);
        return;
    }
    const std::string written = tf::rec::to_pretty(*read);
    auto again = tf::rec::from_text<T>(written);
    require(again.has_value());
    require(tf::rec::to_pretty(*again) == written);
    (void)tf::rec::to_compact(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tf::rec::for_each_type(tf::rec::RecordFileTypes{}, [&]<class T>() { round_trip<T>(text); });
    return 0;
}
