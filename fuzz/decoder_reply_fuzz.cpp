// What the core reads back from a decoder worker, which has just decoded a
// hostile file and may say anything: a reply is taken whole or refused with
// an IO error, a reply that was taken is written again to the same bytes
// (its description made one line of valid text), and the JPEG checks the core makes of
// an answered page or photo, and of a cached page, and the worker makes of
// a photo's markers, read only inside the bytes. The first byte picks what the rest is read as.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decoder/jpeg_frame.hpp"
#include "decoder/protocol.hpp"
#include "text.hpp"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void reply(std::span<const std::uint8_t> bytes) {
    auto header = tf::decoder::reply_body_bytes(bytes);
    auto parsed = tf::decoder::parse_reply(bytes);
    if (!parsed) {
        require(parsed.error().kind() == tf::AppError::Kind::Io);
        return;
    }
    require(header.has_value() && bytes.size() == tf::decoder::kReplyHeaderBytes + *header);
    require(tf::is_valid_utf8(parsed->why));
    require(std::ranges::none_of(parsed->why, [](unsigned char c) { return c < 0x20 || c == 0x7f; }));
    require(parsed->failed_at == tf::decoder::FailedAt::Nothing || parsed->payload.empty());
    const std::string again = tf::decoder::encode_reply(*parsed);
    auto reread = tf::decoder::parse_reply(
        std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    require(reread.has_value() && *reread == *parsed);
}

void jpeg(std::span<const std::uint8_t> bytes) {
    const auto frame = tf::decoder::read_jpeg_frame(bytes);
    if (frame) {
        require(!frame->components.empty() && frame->components.size() <= 4);
        // At most 65535 x 65535 pixels of four components, 64 16-bit
        // coefficients to every 8 x 8 block: far below what would wrap.
        require(tf::decoder::coefficient_buffer_bytes(*frame) < (std::uint64_t{1} << 40));
    }
    if (tf::decoder::is_whole_jpeg(bytes)) require(frame && frame->width > 0 && frame->height > 0);
    // What the worker prices a picture by: segments that lie inside the
    // bytes, each counted once.
    const auto tally = tf::decoder::tally_jpeg_markers(bytes);
    std::uint64_t app = 0;
    for (std::uint64_t n : tally.app_bytes) app += n;
    require(app <= bytes.size() && tally.stray_runs <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) jpeg(rest);
    else reply(rest);
    return 0;
}
