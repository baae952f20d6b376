#pragma once
// Inline file content for the interface: pattern files, rendered pages and
// photos travel as data URLs.
#include <string>
#include <string_view>

namespace tf {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// "data:<media type>;base64,<bytes in Base64>".
std::string data_url(std::string_view media_type, std::string_view bytes);

}  // namespace tf
