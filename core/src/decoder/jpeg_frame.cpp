#include "decoder/jpeg_frame.hpp"

#include <algorithm>
#include <cstring>

namespace tf::decoder {
namespace {

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA;

bool is_frame_marker(std::uint8_t m) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool is_progressive(std::uint8_t m) { return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE; }

bool is_restart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// Markers without a length: TEM and RST0..RST7, and SOI and EOI.
bool stands_alone(std::uint8_t m) { return m == 0x01 || is_restart(m) || m == kSoi || m == kEoi; }

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

std::uint64_t blocks(std::uint64_t pixels, std::uint64_t factor, std::uint64_t max_factor) {
    // Samples of the component, then 8x8 blocks, both rounded up.
    const std::uint64_t samples = (pixels * factor + max_factor - 1) / max_factor;
    return (samples + 7) / 8;
}

struct Segment {
    std::uint8_t marker = 0;
    std::span<const std::uint8_t> body;  // after the length; empty for a marker that stands alone
    std::size_t size = 0;                // the whole segment, marker and length included
    bool after_stray_bytes = false;      // bytes were passed over to reach it
    std::size_t passed_from = 0;         // where the bytes passed over begin
    std::size_t fill_at = 0;             // where the marker's 0xFF bytes begin
};

// The markers after SOI, one segment at a time, as libjpeg's next_marker()
// finds them.
class Segments {
public:
    explicit Segments(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Nothing once the bytes end, or where a segment's length runs past them.
    std::optional<Segment> next() {
        Segment s;
        s.passed_from = at_;
        for (;;) {
            const void* ff = std::memchr(bytes_.data() + at_, 0xFF, bytes_.size() - at_);
            if (!ff) return std::nullopt;
            const auto found = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - bytes_.data());
            s.after_stray_bytes |= found != at_;
            s.fill_at = at_ = found;
            while (at_ < bytes_.size() && bytes_[at_] == 0xFF) ++at_;
            if (at_ >= bytes_.size()) return std::nullopt;
            s.marker = bytes_[at_++];
            if (s.marker != 0x00) break;
            s.after_stray_bytes = true;  // FF 00 is no marker
        }
        if (stands_alone(s.marker)) {
            s.size = 2;
            return s;
        }
        if (at_ + 2 > bytes_.size()) return std::nullopt;
        const std::size_t length = be16(bytes_, at_);
        if (length < 2 || length > bytes_.size() - at_) return std::nullopt;
        s.body = bytes_.subspan(at_ + 2, length - 2);
        s.size = length + 2;
        at_ += length;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 2;  // after SOI
};

bool starts_with_soi(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == kSoi;
}

// Calls stray(from, to) for each run of stray bytes the decoder warns of,
// and segment(s) for each segment up to the end marker.
template <class Stray, class Each>
void walk_segments(std::span<const std::uint8_t> bytes, Stray&& stray, Each&& segment) {
    if (!starts_with_soi(bytes)) return;
    Segments segments(bytes);
    // A scan header is followed by the scan's data, restart markers inside
    // it; anything else by the next marker.
    bool in_scan = false;
    while (auto s = segments.next()) {
        if (s->after_stray_bytes && !in_scan) stray(s->passed_from, s->fill_at);
        if (s->marker == kEoi) return;
        segment(*s);
        in_scan = s->marker == kSos || (in_scan && is_restart(s->marker));
    }
}

}  // namespace

std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes) {
    if (!starts_with_soi(bytes)) return std::nullopt;
    std::optional<JpegFrame> frame;
    Segments segments(bytes);
    while (auto s = segments.next()) {
        if (s->marker == kSoi || s->marker == kEoi) return std::nullopt;
        if (is_frame_marker(s->marker)) {
            const auto body = s->body;
            if (frame || body.size() < 6) return std::nullopt;
            const std::size_t count = body[5];
            if (count < 1 || count > 4 || body.size() < 6 + 3 * count) return std::nullopt;
            JpegFrame f;
            f.height = be16(body, 1);
            f.width = be16(body, 3);
            f.progressive = is_progressive(s->marker);
            for (std::size_t c = 0; c < count; ++c) {
                const std::uint8_t hv = body[6 + 3 * c + 1];
                const JpegComponent comp{static_cast<std::uint8_t>(hv >> 4), static_cast<std::uint8_t>(hv & 15)};
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return std::nullopt;
                f.components.push_back(comp);
            }
            frame = std::move(f);
        } else if (s->marker == kSos) {
            if (!frame || s->body.empty()) return std::nullopt;
            frame->first_scan_components = s->body[0];
            return frame;
        }
    }
    return std::nullopt;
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

JpegMarkerTally tally_jpeg_markers(std::span<const std::uint8_t> bytes) {
    JpegMarkerTally tally;
    walk_segments(
        bytes, [&](std::size_t, std::size_t) { ++tally.stray_runs; },
        [&](const Segment& s) {
            if (s.marker >= 0xE0 && s.marker <= 0xEF) tally.app_bytes[s.marker - 0xE0] += s.size;
        });
    return tally;
}

std::size_t drop_stray_bytes(std::span<std::uint8_t> jpeg) {
    // Each kept stretch moves down over the runs before it; the walk reads
    // only past what has been moved.
    std::size_t kept = 0, from = 0;
    auto keep_until = [&](std::size_t end) {
        if (kept != from) std::memmove(jpeg.data() + kept, jpeg.data() + from, end - from);
        kept += end - from;
    };
    walk_segments(
        jpeg,
        [&](std::size_t run_from, std::size_t run_to) {
            keep_until(run_from);
            from = run_to;
        },
        [](const Segment&) {});
    keep_until(jpeg.size());
    return kept;
}

bool is_whole_jpeg(std::span<const std::uint8_t> bytes) {
    const auto frame = read_jpeg_frame(bytes);
    return frame && frame->width > 0 && frame->height > 0 && frame->first_scan_components > 0 &&
           bytes[bytes.size() - 2] == 0xFF && bytes[bytes.size() - 1] == kEoi;
}

}  // namespace tf::decoder
