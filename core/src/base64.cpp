/*
 * Turns bytes into padded Base64 and data URLs, working out the full length first so that each
 * string is allocated once and filled in place. The encoding itself happens in encode_to, which
 * takes its characters from a table built at compile time; the rest computes lengths, writes the
 * prefix and passes on where the Base64 begins.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tf {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kPrefix = "data:", kBase64 = ";base64,";

// The two characters of every 12 bits: a rendered page is hundreds of
// kilobytes, and two look-ups per three bytes halve the work of four.
constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> t{};
    for (std::size_t v = 0; v < 4096; ++v) {
        t[2 * v] = kAlphabet[v >> 6];
        t[2 * v + 1] = kAlphabet[v & 63];
    }
    return t;
}();

// Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8, and
// none give 0.
std::size_t base64_length(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes base64_length(bytes.size()) characters at out.
void encode_to(std::string_view bytes, char* out) {
    // Through unsigned char, since a signed char from 0x80 up would spread its sign over the
    // neighbouring bytes' bits.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        // "Man" is 0x4D616E: the upper half 0x4D6 gives "TW", the lower 0x16E gives "Fu".
        std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(out + 2, &kPairs[2 * (v & 4095)], 2);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Absent bytes count as zero bits, so a lone "M" becomes "TQ==".
        const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out[0] = kAlphabet[v >> 18 & 63];
        out[1] = kAlphabet[v >> 12 & 63];
        out[2] = rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out[3] = '=';
    }
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.resize_and_overwrite(base64_length(bytes.size()), [&](char* p, std::size_t n) {
        encode_to(bytes, p);
        return n;
    });
    return out;
}

std::size_t DataUrl::length() const {
    return kPrefix.size() + media_type.size() + kBase64.size() + base64_length(bytes.size());
}

void DataUrl::write_to(char* out) const {
    for (std::string_view part : {kPrefix, media_type, kBase64}) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    encode_to(bytes, out);
}

std::string data_url(std::string_view media_type, std::string_view bytes) {
    const DataUrl head{media_type, {}};  // the text before the Base64
    const std::size_t at = head.length();
    std::string out;
    out.resize_and_overwrite(at + base64_length(bytes.size()), [&](char* p, std::size_t n) {
        head.write_to(p);
        encode_to(bytes, p + at);
        return n;
    });
    return out;
}

}  // namespace tf
