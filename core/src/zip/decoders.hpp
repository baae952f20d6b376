#pragma once
// The entry decoders of our own, for the methods that libzip here cannot
// decode: Deflate64 (zip method 9), LZMA (14), Zstandard (93) and XZ (95).
// Each pulls the raw stream from `in` a piece at a time and hands what it
// decodes to `out` a piece at a time, so that neither the raw nor the
// decoded entry is ever held whole; it never gives more than `limit` bytes
// (the entry's declared size) in all: a stream that would give more fails
// (DecodeError::more_than_declared) as soon as it tries. A stream that ends early is no
// failure here; the caller compares the size.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error.hpp"

namespace tf::zip::detail {

// Why a stream stopped before its end.
struct DecodeError {
    enum class Kind {
        Damaged,           // the stream, or the raw stream under it, does not decode
        MoreThanDeclared,  // it would give more than the entry's declared size
        Stopped,           // the receiver refused a piece
    };
    Kind kind = Kind::Damaged;
    std::string message;  // in the decoder's words ("invalid block type")
    std::optional<AppError> refusal;  // Stopped: the receiver's own failure

    static DecodeError damaged(std::string message) { return {Kind::Damaged, std::move(message), {}}; }
    static DecodeError more_than_declared() {
        return {Kind::MoreThanDeclared, "more data than its declared size", {}};
    }
    static DecodeError stopped(AppError refusal) {
        return {Kind::Stopped, "stopped by its receiver", std::move(refusal)};
    }

    // Why the entry named `entry` was not read: the receiver's own failure
    // as it is, else "IO error: <entry>: <message>".
    AppError in_entry(std::string_view entry) const {
        if (refusal) return *refusal;
        return AppError::io(std::string(entry) + ": " + message);
    }
};

using Decoded = Expected<void, DecodeError>;

// The next piece of the raw stream, an empty one at its end, or why the
// stream cannot be read.
using RawSource = std::function<Expected<std::span<const std::uint8_t>, DecodeError>()>;
// Takes one decoded piece; a failure stops the decoder at once
// (DecodeError::stopped, carrying it).
using DecodedSink = std::function<Status(std::span<const std::uint8_t>)>;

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
