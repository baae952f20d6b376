#pragma once
// The entry decoders of our own, for the methods that libzip here cannot
// decode: Deflate64 (zip method 9), LZMA (14), Zstandard (93) and XZ (95).
// Each pulls the raw stream from `in` a piece at a time and hands what it
// decodes to `out` a piece at a time, so that neither the raw nor the
// decoded entry is ever held whole; it never gives more than `limit` bytes
// (the entry's declared size) in all: a stream that would give more fails
// with kMoreThanDeclared as soon as it tries. A stream that ends early is no
// failure here; the caller compares the size.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tf::zip::detail {

using Decoded = std::expected<void, std::string>;

// The next piece of the raw stream, an empty one at its end, or why the
// stream cannot be read.
using RawSource = std::function<std::expected<std::span<const std::uint8_t>, std::string>()>;
// Takes one decoded piece; false stops the decoder at once with kStopped
// (the receiver knows why).
using DecodedSink = std::function<bool(std::span<const std::uint8_t>)>;

inline constexpr std::string_view kMoreThanDeclared = "more data than its declared size";
inline constexpr std::string_view kStopped = "stopped by its receiver";

// The most memory a stream may make a decoder take for its window or
// dictionary, whatever the entry's size: xz -9 asks for 65 MiB, 7-Zip's
// strongest LZMA and XZ settings for 64 MiB, and Zstandard's own default
// limit is 128 MiB. A stream that asks for more is refused, so an import
// stays within a bound of its own however large its entries are.
inline constexpr std::uint64_t kDecoderMemoryLimit = 128ull << 20;

Decoded inflate64(const RawSource& in, const DecodedSink& out, std::uint64_t limit);
Decoded decode_lzma(const RawSource& in, const DecodedSink& out, std::uint64_t limit);
Decoded decode_xz(const RawSource& in, const DecodedSink& out, std::uint64_t limit);
Decoded decode_zstd(const RawSource& in, const DecodedSink& out, std::uint64_t limit);

}  // namespace tf::zip::detail
