#pragma once
#include <string>
#include <string_view>

namespace tf {

bool is_valid_utf8(std::string_view bytes);
// The length of the UTF-8 sequence that starts at bytes[i], or 0 when none
// does there (overlong forms, surrogates and code points above U+10FFFF are
// not UTF-8).
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);
// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The longest start of the text of at most `size` bytes that ends between
// two characters, never inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t size);
// The bytes as one line of text for a message: lossy UTF-8, each run of
// white space and control characters (C0 with the line breaks, DEL, C1)
// one space, none at either end.
std::string one_line(std::string_view bytes);

}  // namespace tf
