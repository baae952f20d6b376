#pragma once
// The entry decoders of our own, for the methods that libzip here cannot
// decode: Deflate64 (zip method 9), LZMA (14), Zstandard (93) and XZ (95).
// Each appends the decoded bytes to `out` and never lets it grow beyond
// `limit` bytes (the entry's declared size): a stream that would give more
// fails with kMoreThanDeclared as soon as it tries. A stream that ends early
// is no failure here; the caller compares the size.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "storage.hpp"

namespace tf::zip::detail {

using Decoded = std::expected<void, std::string>;

inline constexpr std::string_view kMoreThanDeclared = "more data than its declared size";

// XZ streams may ask for a large dictionary; none that a real archive needs
// comes near this (xz -9 asks for 65 MiB).
inline constexpr std::uint64_t kXzMemoryLimit = 256ull << 20;

Decoded inflate64(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit);
Decoded decode_lzma(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit);
Decoded decode_xz(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit);
Decoded decode_zstd(std::span<const std::uint8_t> in, Bytes& out, std::uint64_t limit);

}  // namespace tf::zip::detail
