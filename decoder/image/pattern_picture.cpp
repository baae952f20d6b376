#include "image/pattern_picture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "image/vips_runtime.hpp"
#include "image/yarn_photo.hpp"

namespace tf::image {
namespace {

// What a web view holds per pixel of a decoded picture.
constexpr std::uint64_t kShownBytesPerPixel = 4;

decoder::Reply refused(std::string why) {
    decoder::Reply r;
    r.failed_at = decoder::FailedAt::Picture;
    r.why = std::move(why);
    if (r.why.size() > decoder::kMaxWhyBytes) r.why.resize(decoder::kMaxWhyBytes);
    return r;
}

struct SourceUnref {
    void operator()(VipsSource* s) const { g_object_unref(s); }
};

}  // namespace

decoder::Reply check_pattern_picture(Fd picture) {
    if (auto started = ensure_vips(); !started) return refused(started.error().detail());
    ThreadBuffersRelease release;
    // Only the two formats a pattern may be, told by content: the library
    // would take many more (a PDF among them).
    std::uint8_t magic[8] = {};
    const ssize_t got = ::pread(picture.get(), magic, sizeof magic, 0);
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const bool is_png = got == sizeof magic && std::equal(std::begin(png), std::end(png), magic);
    const bool is_jpeg = got >= 3 && magic[0] == 0xff && magic[1] == 0xd8 && magic[2] == 0xff;
    if (!is_png && !is_jpeg) return refused("not a PNG or JPEG picture");
    // Read from the descriptor as the header needs it: a large picture's
    // pixels are never read here.
    std::unique_ptr<VipsSource, SourceUnref> source(vips_source_new_from_descriptor(picture.get()));
    if (!source) return refused(vips_failure().detail());
    auto header = run_vips([&](VipsImage** out) {
        return is_png ? vips_pngload_source(source.get(), out, "access", VIPS_ACCESS_SEQUENTIAL, nullptr)
                      : vips_jpegload_source(source.get(), out, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    });
    if (!header) return refused(header.error().detail());
    const VipsImage* image = header->get();
    const std::uint64_t width = static_cast<std::uint64_t>(image->Xsize);
    const std::uint64_t height = static_cast<std::uint64_t>(image->Ysize);
    const std::uint64_t per_pixel = std::max<std::uint64_t>(
        kShownBytesPerPixel, static_cast<std::uint64_t>(image->Bands) * vips_format_sizeof(image->BandFmt));
    // Compared by division: width x height x per_pixel can pass 2^64.
    if (width * height <= kMaxDecodedBytes / per_pixel) return {};
    const auto mib = static_cast<std::uint64_t>(std::ceil(static_cast<double>(width) * static_cast<double>(height) *
                                                          static_cast<double>(per_pixel) / (1024.0 * 1024.0)));
    return refused(picture_too_large_text(width, height, mib, kMaxDecodedBytes >> 20));
}

}  // namespace tf::image
