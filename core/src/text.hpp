#pragma once
#include <string>
#include <string_view>

namespace tf {

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tf
