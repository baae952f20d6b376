/*
 * Turns jobs and replies into bytes for the socket and back, integers lowest byte first on both
 * sides. A reply is read in two steps: reply_body_bytes checks the header and tells how many bytes
 * follow it, then parse_reply takes header and body together and checks the header again. Encoding
 * checks nothing; the limits are kept where bytes are read.
 */
#include "decoder/protocol.hpp"

#include <bit>
#include <cstring>

#include "text.hpp"

namespace tf::decoder {
namespace {

constexpr std::array<std::uint8_t, 4> kJobMagic = {'T', 'F', 'J', '1'};
constexpr std::array<std::uint8_t, 4> kReplyMagic = {'T', 'F', 'R', '1'};

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Does no bounds check: callers compare the length of the frame or header first, as at + 3 must
// lie inside b. The bytes 04 03 02 01 give 0x01020304.
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(b[at + k]) << (8 * k);
    return v;
}

std::unexpected<AppError> nonsense(std::string_view what) {
    return fail(AppError::io("the decoder answered nonsense: " + std::string(what)));
}

}  // namespace

std::array<std::uint8_t, kJobFrameBytes> encode_job(const Job& job) {
    // Zeroed first, so bytes 5 to 7, which no field fills, go out as 0.
    std::array<std::uint8_t, kJobFrameBytes> f{};
    std::memcpy(f.data(), kJobMagic.data(), 4);
    f[4] = static_cast<std::uint8_t>(job.kind);
    put32(&f[8], job.page);
    put32(&f[12], std::bit_cast<std::uint32_t>(job.scale));
    return f;
}

std::optional<Job> decode_job(std::span<const std::uint8_t> frame) {
    if (frame.size() != kJobFrameBytes || std::memcmp(frame.data(), kJobMagic.data(), 4) != 0) return std::nullopt;
    Job job;
    const std::uint8_t kind = frame[4];
    // Checked before the cast, so a Job never gets a kind outside the enum. PatternPicture is the
    // highest kind; one added after it must become this bound.
    if (kind < 1 || kind > static_cast<std::uint8_t>(JobKind::PatternPicture)) return std::nullopt;
    job.kind = static_cast<JobKind>(kind);
    job.page = get32(frame, 8);
    job.scale = std::bit_cast<float>(get32(frame, 12));
    return job;
}

std::string encode_reply(const Reply& reply) {
    std::string out(kReplyHeaderBytes, '\0');
    // h points into out and is good only until out grows, so the header is filled in before why
    // and payload are appended.
    auto* h = reinterpret_cast<std::uint8_t*>(out.data());
    std::memcpy(h, kReplyMagic.data(), 4);
    h[4] = static_cast<std::uint8_t>(reply.kind);
    h[5] = static_cast<std::uint8_t>(reply.failed_at);
    h[6] = reply.sandboxed ? 1 : 0;
    put32(&h[8], reply.count);
    put32(&h[12], static_cast<std::uint32_t>(reply.why.size()));
    put32(&h[16], static_cast<std::uint32_t>(reply.payload.size()));
    out += reply.why;
    out += reply.payload;
    return out;
}

Result<std::size_t> reply_body_bytes(std::span<const std::uint8_t> header) {
    if (header.size() < kReplyHeaderBytes) return nonsense("a short header");
    if (std::memcmp(header.data(), kReplyMagic.data(), 4) != 0) return nonsense("no reply header");
    const std::uint8_t kind = header[4], failed_at = header[5], flags = header[6];
    if (kind != static_cast<std::uint8_t>(ReplyKind::Hello) && kind != static_cast<std::uint8_t>(ReplyKind::Answer))
        return nonsense("an unknown reply");
    if (failed_at > static_cast<std::uint8_t>(FailedAt::OutOfMemory)) return nonsense("an unknown failure");
    if (flags > 1 || header[7] != 0) return nonsense("unknown flags");
    const std::size_t why = get32(header, 12), payload = get32(header, 16);
    if (why > kMaxWhyBytes) return nonsense("a description too long");
    if (payload > kMaxPayloadBytes) return nonsense("an answer too large");
    // The reverse is let through: a description without a failure, since a hello may carry a note
    // in why.
    if (failed_at != 0 && payload != 0) return nonsense("a failure with an answer");
    return why + payload;
}

Result<Reply> parse_reply(std::span<const std::uint8_t> bytes) {
    TF_TRY_ASSIGN(const std::size_t body, reply_body_bytes(bytes));
    if (bytes.size() != kReplyHeaderBytes + body) return nonsense("a reply of the wrong length");
    Reply r;
    r.kind = static_cast<ReplyKind>(bytes[4]);
    r.failed_at = static_cast<FailedAt>(bytes[5]);
    r.sandboxed = bytes[6] == 1;
    r.count = get32(bytes, 8);
    const std::size_t why = get32(bytes, 12);
    const auto* text = reinterpret_cast<const char*>(bytes.data() + kReplyHeaderBytes);
    // Shown to the person as it is: one line of valid text.
    r.why = one_line(std::string_view(text, why));
    // The split goes by the header's length, not by r.why, which one_line may have changed. With
    // body 30 and why 10, the payload is the 20 bytes from offset 30 of the reply.
    r.payload.assign(text + why, body - why);
    return r;
}

}  // namespace tf::decoder
