#pragma once
// Inline file content for the interface: pattern files, rendered pages and
// photos travel as data URLs.
#include <cstddef>
#include <string>
#include <string_view>

namespace tf {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

// "data:<media type>;base64,<bytes in Base64>".
std::string data_url(std::string_view media_type, std::string_view bytes);

// A file's bytes on their way to the interface as a data URL. The answer
// writes the URL straight into its JSON text (answer.hpp): Base64 needs no
// escape, so the bytes are read once and encoded once, into their place.
struct DataUrl {
    std::string_view media_type;  // one of the program's own constant texts
    std::string bytes;

    // The URL's length, and the URL written at `out`, which holds that many.
    std::size_t length() const;
    void write_to(char* out) const;
    std::string text() const { return data_url(media_type, bytes); }
};

}  // namespace tf
