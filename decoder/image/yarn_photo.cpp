#include "image/yarn_photo.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/jpeg_frame.hpp"
#include "fd_io.hpp"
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

AppError neither_png_nor_jpeg() { return AppError::io("the picture is neither PNG nor JPEG"); }

// How much smaller a JPEG is decoded (1, 2, 4 or 8 times a side, in the
// decoder itself): as much as leaves the square at least twice the photo's
// side, so the Lanczos step still does the last part of the reduction.
int shrink_on_load(const std::optional<decoder::JpegFrame>& frame) {
    if (!frame) return 1;
    const std::uint32_t side = std::min(frame->width, frame->height);
    for (int shrink : {8, 4, 2})
        if (side >= static_cast<std::uint32_t>(2 * shrink * kYarnPhotoMaxSide)) return shrink;
    return 1;
}

// What the JPEG decoder will meet, from one reading of the markers.
struct JpegPlan {
    // What the worker holds: the picture as its file held it, in a buffer
    // that keeps the room an end marker put back takes (make_readable).
    std::uint64_t file_bytes = 0;
    std::optional<decoder::JpegFrame> frame;
    decoder::JpegMarkerTally markers;
};

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The bytes a PNG's image data inflates to: each row of each pass with its
// filter byte. Nothing for a header the decoder refuses anyway.
std::optional<std::uint64_t> png_image_data_bytes(std::span<const std::uint8_t> png) {
    if (png.size() < 33) return std::nullopt;
    const std::uint64_t width = big_endian(&png[16]), height = big_endian(&png[20]);
    const int depth = png[24], colour_type = png[25], interlace = png[28];
    const int channels = colour_type == 0 || colour_type == 3 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || width > (1u << 30) ||
        height > (1u << 30) || interlace > 1)
        return std::nullopt;
    auto rows_of = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8);
    };
    if (interlace == 0) return rows_of(width, height);
    static constexpr int start_x[] = {0, 4, 0, 2, 0, 1, 0}, step_x[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int start_y[] = {0, 0, 4, 0, 2, 0, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t bytes = 0;
    for (int k = 0; k < 7; ++k)
        bytes += rows_of(width > std::uint64_t(start_x[k]) ? (width - start_x[k] + step_x[k] - 1) / step_x[k] : 0,
                         height > std::uint64_t(start_y[k]) ? (height - start_y[k] + step_y[k] - 1) / step_y[k] : 0);
    return bytes;
}

// The PNG decoder stops reading once it has the last row, so it never sees
// the checksum that ends the compressed image data, and where the data ends
// before the last row it does not always say so. The data is inflated here
// to its end, output thrown away, so that a wrong checksum, a stream that is
// cut off, or one short of the rows the header promises, refuses the
// picture. What the chunks say otherwise is left to the decoder.
Status check_png_image_data(std::span<const std::uint8_t> png) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail(AppError::io("the picture's image data cannot be checked"));
    std::uint8_t sink[16384];
    int rc = Z_OK;
    for (std::size_t at = 8; rc == Z_OK && at + 12 <= png.size();) {
        const std::uint32_t length = big_endian(&png[at]);
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (length > png.size() - at - 12) break;
        if (type == "IDAT") {
            z.next_in = const_cast<std::uint8_t*>(&png[at + 8]);
            z.avail_in = length;
            while (rc == Z_OK && z.avail_in > 0) {
                z.next_out = sink;
                z.avail_out = sizeof sink;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress until the next chunk
            }
        }
        if (type == "IEND") break;
        at += 12 + std::size_t{length};
    }
    // The last of the stream may still wait in zlib's window for output room.
    while (rc == Z_OK) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_OK && z.avail_out == sizeof sink) break;
    }
    const std::string why = z.msg ? z.msg : "the compressed image data ends early";
    const std::uint64_t inflated = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return fail(AppError::io("the picture's image data is damaged: " + why));
    if (const auto expected = png_image_data_bytes(png); expected && inflated < *expected)
        return fail(AppError::io("the picture's image data ends before its last row"));
    return {};
}

// check_png_image_data run beside the decode, on a thread of its own: it
// inflates the whole image data a second time, which would otherwise come
// before the decoder's own first row. Its answer is taken before the
// photo's, so the answers are those of the check run first; where no
// thread can be started, it runs here first.
class PngDataCheck {
public:
    explicit PngDataCheck(std::span<const std::uint8_t> png) : png_(png) {
        pthread_attr_t attr;
        // The check holds a 16 KiB buffer on its stack and calls no deeper
        // than zlib: a small stack keeps the worker's address space as priced.
        started_ = ::pthread_attr_init(&attr) == 0 && ::pthread_attr_setstacksize(&attr, 256 * 1024) == 0 &&
                   ::pthread_create(&thread_, &attr, &PngDataCheck::run, this) == 0;
        ::pthread_attr_destroy(&attr);
        if (!started_) result_ = check_png_image_data(png_);
    }
    PngDataCheck(const PngDataCheck&) = delete;
    PngDataCheck& operator=(const PngDataCheck&) = delete;
    ~PngDataCheck() { (void)result(); }

    // Waits for the check's answer.
    const Status& result() {
        if (started_) {
            ::pthread_join(thread_, nullptr);
            started_ = false;
        }
        return result_;
    }

private:
    static void* run(void* self) {
        auto* check = static_cast<PngDataCheck*>(self);
        check->result_ = check_png_image_data(check->png_);
        return nullptr;
    }

    std::span<const std::uint8_t> png_;
    pthread_t thread_{};
    bool started_ = false;
    Status result_;
};

bool ends_with_eoi(std::span<const std::uint8_t> jpeg) {
    return jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xff && jpeg.back() == 0xd9;
}

// Reads the header only: with sequential access the pixels are decoded
// later, strip by strip, as the encoder asks for them. A damaged picture, or
// one whose data ends early, fails then rather than coming out grey where
// the data ran short (check_decoder_messages).
Result<ImagePtr> open_png(std::span<const std::uint8_t> png) {
    TF_TRY(check_png_decoding_memory(png));
    return run_vips([&](VipsImage** out) {
        return vips_pngload_buffer(const_cast<std::uint8_t*>(png.data()), png.size(), out, "access",
                                   VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
    });
}

Result<ImagePtr> open_jpeg(std::span<const std::uint8_t> jpeg, const JpegPlan& plan) {
    const int shrink = shrink_on_load(plan.frame);
    TF_TRY(check_jpeg_decoding_memory(plan.file_bytes, plan.frame, plan.markers, shrink));
    // Where the data ends the decoder fails (VIPS_FAIL_ON_TRUNCATED); where
    // it is wrong it only warns (check_decoder_messages).
    return run_vips([&](VipsImage** out) {
        return vips_jpegload_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), out, "access",
                                    VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_TRUNCATED, "shrink", shrink,
                                    nullptr);
    });
}

// What the JPEG decoder warns about that leaves every pixel as it was meant:
// bytes between markers, a JFIF version it does not know.
bool harmless_jpeg_warning(std::string_view message) {
    return message.find("extraneous bytes before marker") != std::string_view::npos ||
           message.find("unknown JFIF revision number") != std::string_view::npos;
}

// The decoders report a row they could not read on the thread that read it,
// and libvips does not always carry that failure to the encoder's answer:
// the messages left after the work decide instead, the same for the same
// bytes every time. Each job starts with none (make_photo). The JPEG
// decoder lists only the first of its warnings as a message, and the count
// of them all as its read ends: one harmless warning is taken, a second is
// a fault the messages do not name.
Status check_decoder_messages(PictureFormat format) {
    const std::vector<std::string> messages = vips_messages();
    if (messages.empty()) return {};
    const bool only_harmless =
        format == PictureFormat::Jpeg && jpeg_warning_count() <= 1 &&
        std::all_of(messages.begin(), messages.end(), [](const std::string& m) { return harmless_jpeg_warning(m); });
    if (only_harmless) {
        vips_error_clear();
        return {};
    }
    return fail(vips_failure());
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

// The picture decoded, cropped, scaled and encoded. Nothing is decoded
// until the encoder pulls the pixels through; when this returns, the
// pipeline's images are gone, and with them the JPEG decoder's read, which
// counts its warnings only as it ends (check_decoder_messages).
Result<Bytes> encode_photo(std::span<const std::uint8_t> picture, PictureFormat format, const JpegPlan& plan) {
    TF_TRY_ASSIGN(ImagePtr decoded, format == PictureFormat::Png ? open_png(picture) : open_jpeg(picture, plan));
    TF_TRY(check_decoded_size(decoded.get()));
    std::optional<PngDataCheck> png_data;
    if (format == PictureFormat::Png) png_data.emplace(picture);
    Result<Bytes> photo = [&]() -> Result<Bytes> {
        TF_TRY_ASSIGN(ImagePtr square, centre_square(decoded.get()));
        TF_TRY_ASSIGN(ImagePtr layout, grey_or_rgb(square.get()));
        TF_TRY_ASSIGN(ImagePtr scaled, scale_down(layout.get()));
        TF_TRY_ASSIGN(ImagePtr ready, eight_bit(scaled.get()));
        return encode_jpeg(ready.get());
    }();
    if (png_data) TF_TRY(png_data->result());
    return photo;
}

// The photo of a picture, a JPEG made readable (make_readable); its file
// held `file_bytes`.
Result<Bytes> make_photo(std::span<const std::uint8_t> picture, PictureFormat format, std::uint64_t file_bytes) {
    TF_TRY(ensure_vips());
    const ThreadBuffersRelease release;
    // Nothing of an earlier picture may answer for this one.
    vips_error_clear();
    forget_vips_warnings();
    JpegPlan plan;
    if (format == PictureFormat::Jpeg)
        plan = {file_bytes, decoder::read_jpeg_frame(picture), decoder::tally_jpeg_markers(picture)};
    TF_TRY_ASSIGN(Bytes photo, encode_photo(picture, format, plan));
    TF_TRY(check_decoder_messages(format));
    return photo;
}

// A JPEG as its decoder will read it, in place, within the room its buffer
// keeps (read_whole_file_bytes leaves it), so that a large picture is never
// held twice:
// - Stray bytes before a marker, which the decoder would pass over with a
//   warning, are taken out: the picture, its photo and its answer are then
//   those of the same picture without them, a fault of its data included,
//   which the decoder would otherwise not show behind that warning.
// - A missing final end marker after whole scans is put back: without it
//   the decoder cannot tell a file that merely stops after its last scan
//   from one cut inside a scan.
void make_readable(Bytes& jpeg) {
    jpeg.resize(decoder::drop_stray_bytes(jpeg));
    if (ends_with_eoi(jpeg)) return;
    jpeg.push_back(0xff);
    jpeg.push_back(0xd9);
}

}  // namespace

Result<Bytes> make_yarn_photo(std::span<const std::uint8_t> picture) {
    const PictureFormat format = sniff(picture);
    if (format == PictureFormat::Other) return fail(neither_png_nor_jpeg());
    if (format == PictureFormat::Png ||
        (ends_with_eoi(picture) && decoder::tally_jpeg_markers(picture).stray_runs == 0))
        return make_photo(picture, format, picture.size());
    Bytes readable;
    readable.reserve(picture.size() + 2);
    readable.assign(picture.begin(), picture.end());
    make_readable(readable);
    return make_photo(readable, format, picture.size());
}

Result<Bytes> make_yarn_photo_from_file(int picture) {
    struct stat st {};
    if (::fstat(picture, &st) != 0) return fail(AppError::io_errno(errno));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPhotoFileBytes)
        return fail(AppError::io(picture_file_too_large_text(st.st_size, kMaxPhotoFileBytes)));
    TF_TRY_ASSIGN(Bytes bytes, read_whole_file_bytes(picture, kMaxPhotoFileBytes, 2));
    const PictureFormat format = sniff(bytes);
    if (format == PictureFormat::Other) return fail(neither_png_nor_jpeg());
    const std::uint64_t file_bytes = bytes.size();
    if (format == PictureFormat::Jpeg) make_readable(bytes);
    return make_photo(bytes, format, file_bytes);
}

}  // namespace tf::image
