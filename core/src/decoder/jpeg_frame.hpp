#pragma once
// What the core and the decoder learn from a JPEG's markers without decoding
// a pixel: its frame (size, components, progressive or not), whether the
// bytes end where a whole image ends, and what a decoder will warn of and
// keep as it reads the markers. Reads only inside the given bytes.
//
// Markers are found as libjpeg's decoder finds them: stray bytes before a
// marker (anything but 0xFF, and FF 00 pairs) are passed over, and so are
// fill bytes (repeated 0xFF), so that what is read here is what the decoder
// will read.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tf::decoder {

struct JpegComponent {
    std::uint8_t h = 1;  // horizontal sampling factor, 1..4
    std::uint8_t v = 1;  // vertical sampling factor, 1..4
};

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // 0 when the frame leaves it to a later marker
    bool progressive = false;
    std::vector<JpegComponent> components;
    // Components in the first scan; fewer than the frame's means the image
    // comes in several scans. 0 when no scan follows the frame.
    std::size_t first_scan_components = 0;
};

// The first frame header of a JPEG (SOI, marker segments, SOFn) and the
// first scan header after it; nothing when the bytes are not that.
std::optional<JpegFrame> read_jpeg_frame(std::span<const std::uint8_t> bytes);

// A decoder holds every DCT coefficient of the image until its last scan
// when the image comes in several scans (progressive ones always do): the
// bytes of those buffers, padded to whole blocks as libjpeg pads them. 0 for
// an image in one scan, which is decoded a row of blocks at a time.
std::uint64_t coefficient_buffer_bytes(const JpegFrame& frame);

// The marker segments of a whole JPEG, from SOI to its end marker (or the
// end of the bytes), with the entropy-coded data of its scans passed over.
struct JpegMarkerTally {
    // Runs of stray bytes between one marker segment and the next, outside
    // scan data: libjpeg passes over each with one warning ("extraneous
    // bytes before marker") every time it reads them. What lies after scan
    // data is the data's own, and not counted.
    std::uint32_t stray_runs = 0;
    // The bytes of the APPn segments, marker and length included, by n.
    std::array<std::uint64_t, 16> app_bytes{};
};
// All zero for bytes that do not begin with SOI.
JpegMarkerTally tally_jpeg_markers(std::span<const std::uint8_t> bytes);

// Takes out the runs of stray bytes that `stray_runs` counts, moving what
// follows each down, and answers the JPEG's size after. What is left is the
// same image to the decoder, with nothing there to warn of: a warning about
// stray bytes would be the only one its decoder shows, hiding a fault of the
// data behind it.
std::size_t drop_stray_bytes(std::span<std::uint8_t> jpeg);

// A JPEG as the program stores one: a frame of at least 1x1 pixels with one
// to four components, a scan, and the end-of-image marker as its last bytes.
bool is_whole_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace tf::decoder
