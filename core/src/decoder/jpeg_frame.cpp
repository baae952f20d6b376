#include "decoder/jpeg_frame.hpp"

#include <algorithm>

namespace tf::decoder {
namespace {

bool is_frame_marker(std::uint8_t m) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool is_progressive(std::uint8_t m) { return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE; }

// Markers that stand alone, without a length: TEM and RST0..RST7.
bool stands_alone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

std::uint64_t blocks(std::uint64_t pixels, std::uint64_t factor, std::uint64_t max_factor) {
    // Samples of the component, then 8x8 blocks, both rounded up.
    const std::uint64_t samples = (pixels * factor + max_factor - 1) / max_factor;
    return (samples + 7) / 8;
}

}  // namespace

std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::optional<JpegFrame> frame;
    std::size_t at = 2;
    for (;;) {
        if (at >= bytes.size() || bytes[at] != 0xFF) return std::nullopt;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;  // fill bytes
        if (at >= bytes.size()) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        if (stands_alone(marker)) continue;
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return std::nullopt;
        if (at + 2 > bytes.size()) return std::nullopt;
        const std::size_t length = be16(bytes, at);
        if (length < 2 || at + length > bytes.size()) return std::nullopt;
        const auto body = bytes.subspan(at + 2, length - 2);
        at += length;
        if (is_frame_marker(marker)) {
            if (frame || body.size() < 6) return std::nullopt;
            const std::size_t count = body[5];
            if (count < 1 || count > 4 || body.size() < 6 + 3 * count) return std::nullopt;
            JpegFrame f;
            f.height = be16(body, 1);
            f.width = be16(body, 3);
            f.progressive = is_progressive(marker);
            for (std::size_t c = 0; c < count; ++c) {
                const std::uint8_t hv = body[6 + 3 * c + 1];
                const JpegComponent comp{static_cast<std::uint8_t>(hv >> 4), static_cast<std::uint8_t>(hv & 15)};
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return std::nullopt;
                f.components.push_back(comp);
            }
            frame = std::move(f);
        } else if (marker == 0xDA) {  // start of scan
            if (!frame || body.empty()) return std::nullopt;
            frame->first_scan_components = body[0];
            return frame;
        }
    }
}

std::uint64_t coefficient_buffer_bytes(const JpegFrame& frame) {
    const bool several_scans = frame.progressive || frame.first_scan_components < frame.components.size();
    if (!several_scans || frame.components.empty()) return 0;
    std::uint64_t max_h = 1, max_v = 1;
    for (const JpegComponent& c : frame.components) {
        max_h = std::max<std::uint64_t>(max_h, c.h);
        max_v = std::max<std::uint64_t>(max_v, c.v);
    }
    std::uint64_t total = 0;
    for (const JpegComponent& c : frame.components) {
        // Rows and columns of blocks are padded to whole MCUs of the component.
        std::uint64_t across = blocks(frame.width, c.h, max_h);
        std::uint64_t down = blocks(frame.height, c.v, max_v);
        across = (across + c.h - 1) / c.h * c.h;
        down = (down + c.v - 1) / c.v * c.v;
        total += across * down * 64 * 2;  // 64 coefficients of 16 bits a block
    }
    return total;
}

bool is_whole_jpeg(std::span<const std::uint8_t> bytes) {
    const auto frame = read_jpeg_frame(bytes);
    return frame && frame->width > 0 && frame->height > 0 && frame->first_scan_components > 0 &&
           bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == 0xD9;
}

}  // namespace tf::decoder
