#include "image/yarn_photo.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "decoder/jpeg_frame.hpp"
#include "image/vips_runtime.hpp"

namespace tf::image {
namespace {

enum class PictureFormat { Png, Jpeg, Other };

PictureFormat sniff(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr std::uint8_t jpeg[] = {0xff, 0xd8, 0xff};
    if (bytes.size() >= sizeof png && std::equal(std::begin(png), std::end(png), bytes.begin()))
        return PictureFormat::Png;
    if (bytes.size() >= sizeof jpeg && std::equal(std::begin(jpeg), std::end(jpeg), bytes.begin()))
        return PictureFormat::Jpeg;
    return PictureFormat::Other;
}

// How much smaller a JPEG is decoded (1, 2, 4 or 8 times a side, in the
// decoder itself): as much as leaves the square at least twice the photo's
// side, so the Lanczos step still does the last part of the reduction.
int shrink_on_load(std::span<const std::uint8_t> bytes) {
    const auto frame = decoder::read_jpeg_frame(bytes);
    if (!frame) return 1;
    const std::uint32_t side = std::min(frame->width, frame->height);
    for (int shrink : {8, 4, 2})
        if (side >= static_cast<std::uint32_t>(2 * shrink * kYarnPhotoMaxSide)) return shrink;
    return 1;
}

// A JPEG in several scans (every progressive one) is decoded whole into
// coefficient buffers before the first row comes out: refused from its
// header when those alone would pass the limit.
Status check_coefficient_buffers(std::span<const std::uint8_t> bytes) {
    const auto frame = decoder::read_jpeg_frame(bytes);
    if (!frame) return {};  // the decoder says what is wrong with it
    const std::uint64_t buffers = decoder::coefficient_buffer_bytes(*frame);
    if (buffers <= kMaxDecodedBytes) return {};
    return fail(AppError::io("the picture is a JPEG in several scans of " + std::to_string(frame->width) + "x" +
                             std::to_string(frame->height) + " pixels and would need " +
                             std::to_string((buffers + (1 << 20) - 1) >> 20) + " MiB to decode, more than the " +
                             std::to_string(kMaxDecodedBytes / (1024 * 1024)) + " MiB allowed"));
}

// Reads the header only: with sequential access the pixels are decoded
// later, strip by strip, as the encoder asks for them. A damaged picture, or
// one whose data ends early, fails then rather than coming out grey where
// the data ran short.
Result<ImagePtr> open_picture(std::span<const std::uint8_t> bytes, PictureFormat format) {
    void* data = const_cast<std::uint8_t*>(bytes.data());  // only read
    if (format == PictureFormat::Png)
        return run_vips([&](VipsImage** out) {
            return vips_pngload_buffer(data, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                       VIPS_FAIL_ON_ERROR, nullptr);
        });
    TF_TRY(check_coefficient_buffers(bytes));
    const int shrink = shrink_on_load(bytes);
    // The JPEG decoder only warns where the data ends before the image does
    // (and fills the rest with grey), as it does for other damage: any
    // warning fails the picture.
    return run_vips([&](VipsImage** out) {
        return vips_jpegload_buffer(data, bytes.size(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                    VIPS_FAIL_ON_WARNING, "shrink", shrink, nullptr);
    });
}

Status check_decoded_size(const VipsImage* picture) {
    const std::uint64_t width = static_cast<std::uint64_t>(picture->Xsize);
    const std::uint64_t height = static_cast<std::uint64_t>(picture->Ysize);
    const std::uint64_t per_pixel =
        static_cast<std::uint64_t>(picture->Bands) * vips_format_sizeof(picture->BandFmt);
    // Compared by division: width x height x per_pixel can pass 2^64.
    if (per_pixel == 0 || width * height <= kMaxDecodedBytes / per_pixel) return {};
    const auto mib = static_cast<std::uint64_t>(
        std::ceil(static_cast<double>(width) * static_cast<double>(height) * static_cast<double>(per_pixel) /
                  (1024.0 * 1024.0)));
    return fail(AppError::io("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                             " pixels and would need " + std::to_string(mib) + " MiB decoded, more than the " +
                             std::to_string(kMaxDecodedBytes / (1024 * 1024)) + " MiB allowed"));
}

Result<ImagePtr> centre_square(VipsImage* in) {
    const int side = std::min(in->Xsize, in->Ysize);
    if (side == in->Xsize && side == in->Ysize) return share(in);
    return run_vips([&](VipsImage** out) {
        return vips_extract_area(in, out, (in->Xsize - side) / 2, (in->Ysize - side) / 2, side, side, nullptr);
    });
}

// Grey stays one channel, colour becomes three; alpha is cut off, so a
// transparent pixel keeps the colour stored under it. A CMYK JPEG is the one
// colour picture that is not RGB already.
Result<ImagePtr> grey_or_rgb(VipsImage* in) {
    if (in->Type == VIPS_INTERPRETATION_CMYK && in->Bands >= 4)
        return run_vips(
            [&](VipsImage** out) { return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr); });
    if (in->Bands == 1 || in->Bands == 3) return share(in);
    const int keep = in->Bands == 2 ? 1 : 3;
    return run_vips([&](VipsImage** out) { return vips_extract_band(in, out, 0, "n", keep, nullptr); });
}

Result<ImagePtr> scale_down(VipsImage* in) {
    if (in->Xsize <= kYarnPhotoMaxSide) return share(in);
    // Lanczos over the rest of the reduction, with no box shrink of its own.
    const double shrink = static_cast<double>(in->Xsize) / kYarnPhotoMaxSide;
    return run_vips([&](VipsImage** out) {
        return vips_reduce(in, out, shrink, shrink, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr);
    });
}

// 8-bit samples (16-bit ones keep their high byte), tagged grey or sRGB so
// the encoder writes them as they are.
Result<ImagePtr> eight_bit(VipsImage* in) {
    ImagePtr cast = share(in);
    if (in->BandFmt != VIPS_FORMAT_UCHAR) {
        const gboolean shift = in->BandFmt == VIPS_FORMAT_USHORT;
        TF_TRY_ASSIGN(cast, run_vips([&](VipsImage** out) {
                          return vips_cast(in, out, VIPS_FORMAT_UCHAR, "shift", shift, nullptr);
                      }));
    }
    const VipsInterpretation tag = cast->Bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return run_vips([&](VipsImage** out) {
        return vips_copy(cast.get(), out, "interpretation", tag, nullptr);
    });
}

Result<Bytes> encode_jpeg(VipsImage* in) {
    void* buffer = nullptr;
    std::size_t length = 0;
    // strip: no EXIF, XMP, IPTC, colour profile or source resolution.
    if (vips_jpegsave_buffer(in, &buffer, &length, "Q", kYarnPhotoQuality, "strip", TRUE, nullptr) != 0)
        return fail(vips_failure());
    const auto* first = static_cast<const std::uint8_t*>(buffer);
    Bytes jpeg(first, first + length);
    g_free(buffer);
    return jpeg;
}

}  // namespace

Result<Bytes> make_yarn_photo(std::span<const std::uint8_t> picture) {
    TF_TRY(ensure_vips());
    const ThreadBuffersRelease release;
    forget_vips_warnings();
    const PictureFormat format = sniff(picture);
    if (format == PictureFormat::Other) return fail(AppError::io("the picture is neither PNG nor JPEG"));

    TF_TRY_ASSIGN(ImagePtr decoded, open_picture(picture, format));
    TF_TRY(check_decoded_size(decoded.get()));
    TF_TRY_ASSIGN(ImagePtr square, centre_square(decoded.get()));
    TF_TRY_ASSIGN(ImagePtr layout, grey_or_rgb(square.get()));
    TF_TRY_ASSIGN(ImagePtr scaled, scale_down(layout.get()));
    TF_TRY_ASSIGN(ImagePtr ready, eight_bit(scaled.get()));
    // Nothing is decoded until here: the encoder pulls the pixels through.
    return encode_jpeg(ready.get());
}

}  // namespace tf::image
