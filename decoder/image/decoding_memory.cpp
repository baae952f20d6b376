#include "image/decoding_memory.hpp"

#include <algorithm>
#include <string>

namespace tf::image {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

std::string mib_text(std::uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; }

std::string pixels_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

// libvips' line cache and the scaler hold rows of the picture as it comes
// out of the decoder, and a wide picture's rows are long. Measured in the
// worker, beside their bytes: RGB JPEGs decoded 20000, 40000 and 60000
// pixels wide took 53, 140 and 174 MiB, a CMYK one 65000 wide 226 MiB, a
// 16-bit RGB PNG 60000 wide 221 MiB, and a picture 2000 wide up to 79 MiB.
// The work is priced at 80 MiB and 1024 decoded rows (or all of them, where
// there are fewer), never below kDecodingWorkBytes.
constexpr std::uint64_t kHeldRows = 1024;
constexpr std::uint64_t kFixedWorkBytes = 80 * kMiB;

// Rows as the decoder gives them out: `row_bytes` each, `rows` of them.
struct DecodedRows {
    std::uint64_t row_bytes = 0;
    std::uint64_t rows = 0;
};

std::uint64_t decoding_work_bytes(DecodedRows decoded) {
    return std::max(kDecodingWorkBytes, kFixedWorkBytes + std::min(kHeldRows, decoded.rows) * decoded.row_bytes);
}

// The picture's bytes, whatever its decoder keeps whole beside them, and the
// work around the decode must fit the worker's budget together.
Status check_decoding_memory(std::uint64_t held_bytes, DecodedRows decoded, const std::string& what) {
    const std::uint64_t need = held_bytes + decoding_work_bytes(decoded);
    if (need <= kMaxDecodedBytes) return {};
    return fail(AppError::io("the picture is " + what + " and would need " + mib_text(need) +
                             " to decode, more than the " + mib_text(kMaxDecodedBytes) + " allowed"));
}

// libvips has libjpeg keep the APP1 (EXIF, XMP), APP2 (colour profile),
// APP13 (IPTC) and APP14 (Adobe) segments it reads, and reads a picture's
// markers twice, for its header and for its pixels. Measured in the worker,
// a JPEG padded with 25 to 130 MiB of APP1 segments needed 1.9 to 2.6 times
// their bytes more than the same picture without them: they are priced at
// three times.
constexpr std::uint64_t kKeptMarkerCopies = 3;

std::uint64_t big_endian(const std::uint8_t* p) {
    return std::uint64_t{p[0]} << 24 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 8 | p[3];
}

}  // namespace

Status check_jpeg_decoding_memory(std::uint64_t file_bytes, const std::optional<decoder::JpegFrame>& frame,
                                  const decoder::JpegMarkerTally& markers, int shrink) {
    const auto& app = markers.app_bytes;
    const std::uint64_t kept = kKeptMarkerCopies * (app[1] + app[2] + app[13] + app[14]);
    if (!frame) return check_decoding_memory(file_bytes + kept, {}, "a JPEG");
    // A JPEG in several scans (every progressive one) is decoded whole into
    // coefficient buffers before the first row comes out.
    const std::uint64_t coefficients = decoder::coefficient_buffer_bytes(*frame);
    // Rows come out with a band for each component (four for CMYK).
    const auto shrunk = [&](std::uint64_t side) { return (side + shrink - 1) / shrink; };
    const DecodedRows decoded{shrunk(frame->width) * frame->components.size(), shrunk(frame->height)};
    return check_decoding_memory(file_bytes + kept + coefficients, decoded,
                                 (coefficients > 0 ? "a JPEG in several scans of " : "a JPEG of ") +
                                     pixels_text(frame->width, frame->height));
}

Status check_png_decoding_memory(std::span<const std::uint8_t> png) {
    // Signature (8), IHDR's length and type (8), then width, height, bit
    // depth, colour type, compression, filter and interlace method.
    if (png.size() < 33) return check_decoding_memory(png.size(), {}, "a PNG");
    const std::uint64_t width = big_endian(&png[16]), height = big_endian(&png[20]);
    const int depth = png[24], colour_type = png[25];
    // Palette pictures come out as RGB, with alpha when they have any.
    const std::uint64_t channels = colour_type == 0 ? 1 : colour_type == 4 ? 2 : colour_type == 6 || colour_type == 3 ? 4 : 3;
    const std::uint64_t sample = depth > 8 ? 2 : 1;
    // Past 2^40 pixels, or a side past 2^31 - 1, the decoder refuses the header itself.
    if (width > 0x7fffffff || height > 0x7fffffff || width * height > (std::uint64_t{1} << 40))
        return check_decoding_memory(png.size(), {}, "a PNG");
    // An interlaced PNG is decoded whole into memory, every pass into one
    // buffer of its decoded size, before the first row comes out. Measured
    // in the worker, such a decode holds about 1.4 times those pixels at its
    // peak (6500x6500 RGBA, 8 and 16 bits): it is priced at twice.
    const bool interlaced = png[28] == 1;
    const std::uint64_t buffer = interlaced ? 2 * width * height * channels * sample : 0;
    return check_decoding_memory(png.size() + buffer, {width * channels * sample, height},
                                 (interlaced ? "an interlaced PNG of " : "a PNG of ") + pixels_text(width, height));
}

}  // namespace tf::image
