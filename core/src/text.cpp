/*
 * Checks, repairs and shortens UTF-8 text. Validation, repair and one_line() all step through
 * their input by utf8_sequence_length(), so they agree on what counts as a character.
 */
#include "text.hpp"

#include <cstdint>
#include <cstring>

namespace tf {

// Length in bytes of the character starting at i, or 0 if it is malformed or cut off; i must be
// below s.size(). The narrowed range for the second byte refuses overlong forms, surrogates and
// values above U+10FFFF: E0 80 80 gives 0 because 80 is below A0.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    else return 0;
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

bool is_valid_utf8(std::string_view s) {
    // Records are almost all ASCII: eight bytes at a time while no high bit is set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    for (std::size_t i = 0; i < s.size();) {
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        std::size_t n = utf8_sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_sequence_length(s, i);
        // Skips a single byte, so decoding resumes at the next one: E2 82 41 becomes two U+FFFD
        // and then "A".
        if (n == 0) { out += "\xEF\xBF\xBD"; ++i; continue; }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string_view utf8_prefix(std::string_view s, std::size_t size) {
    // Past this check s[size] exists. It is the first byte left out; while it is a continuation
    // byte the cut moves back. For 61 C3 A9 and size 2, the result is just 61.
    if (s.size() <= size) return s;
    while (size > 0 && (static_cast<unsigned char>(s[size]) & 0xC0) == 0x80) --size;
    return s.substr(0, size);
}

std::string one_line(std::string_view s) {
    // Repaired first, so n below is never 0 and the loop always advances.
    const std::string text = lossy_utf8(s);
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 control characters, U+0080 to U+009F, are encoded as C2 80 to C2 9F.
        const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c <= 0x20 || c == 0x7F || c1) {
            gap = true;
        } else {
            // A gap is written only ahead of a later character, so runs shrink to one space and
            // both ends are trimmed: " a\n\tb " gives "a b".
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

}  // namespace tf
