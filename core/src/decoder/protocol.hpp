#pragma once
// What the core and a decoder worker say to each other over their socket.
//
// The core sends one job at a time: a fixed frame, with the descriptor of
// the file to decode passed beside it. The worker answers with a reply: a
// fixed header, the failure description and the payload (a page count in
// the header, or a JPEG). A worker says hello once, before its first job.
// Everything the core reads here comes from a process that has decoded a
// hostile file, so every field is checked before it is used.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "error.hpp"

namespace tf::decoder {

enum class JobKind : std::uint8_t {
    PageCount = 1,  // the pages of a PDF
    PageJpeg = 2,   // one page drawn and encoded as the page cache stores it
    YarnPhoto = 3,  // a PNG or JPEG picture made into a yarn photo
    PatternPicture = 4,  // an image pattern's header checked against the cap
};

struct Job {
    JobKind kind = JobKind::PageCount;
    std::uint32_t page = 0;
    float scale = 0.0f;
    bool operator==(const Job&) const = default;
};

inline constexpr std::size_t kJobFrameBytes = 16;
std::array<std::uint8_t, kJobFrameBytes> encode_job(const Job& job);
std::optional<Job> decode_job(std::span<const std::uint8_t> frame);

// Where a job failed; the core puts the description into that step's frame.
enum class FailedAt : std::uint8_t {
    Nothing = 0,     // done
    Document = 1,    // the PDF cannot be loaded
    Page = 2,        // the page is not in the document or cannot be loaded
    Render = 3,      // no bitmap for the page
    Encoding = 4,    // the JPEG cannot be encoded
    Picture = 5,     // the picture cannot be decoded or is too large
    OutOfMemory = 6, // the job ran past the worker's memory budget
};

enum class ReplyKind : std::uint8_t { Hello = 1, Answer = 2 };

struct Reply {
    ReplyKind kind = ReplyKind::Answer;
    FailedAt failed_at = FailedAt::Nothing;
    // Hello: whether the worker runs under its system-call filter.
    bool sandboxed = false;
    std::uint32_t count = 0;  // a page count
    std::string why;          // a failure's description, or a hello's note
    std::string payload;      // a JPEG
    bool operator==(const Reply&) const = default;
};

inline constexpr std::size_t kReplyHeaderBytes = 20;
// Longer descriptions are refused: no library says that much about a failure.
inline constexpr std::size_t kMaxWhyBytes = 4096;
// A page at the largest render size takes far less as a JPEG.
inline constexpr std::size_t kMaxPayloadBytes = std::size_t{256} << 20;

std::string encode_reply(const Reply& reply);
// The bytes that follow a header, or why the header is refused.
Result<std::size_t> reply_body_bytes(std::span<const std::uint8_t> header);
// A whole reply, header and body, exactly; anything else is refused with
// "the decoder answered nonsense: ..." (an IO error).
Result<Reply> parse_reply(std::span<const std::uint8_t> bytes);

}  // namespace tf::decoder
