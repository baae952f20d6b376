// The yarn photo pipeline on pictures made here with libvips: geometry,
// pixel layouts, metadata, refused inputs and what the library keeps
// afterwards. Each output is decoded again and measured.
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "image/vips_runtime.hpp"
#include "image/yarn_photo.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using image::ImagePtr;
using image::make_yarn_photo;
using image::run_vips;
using Colour = std::array<double, 4>;

const Colour kRed{220, 30, 30, 255}, kGreen{40, 170, 60, 255}, kBlue{30, 60, 200, 255};

enum class Saved { Png, Jpeg };

// A picture whose pixel (x, y) is pixel(x, y): channels in order, 8 or 16
// bits per sample, saved as PNG (16 bits kept) or JPEG at quality 95.
Bytes make_picture(int width, int height, int bands, bool sixteen, Saved saved,
                   const std::function<Colour(int, int)>& pixel,
                   const std::function<void(VipsImage*)>& decorate = {}) {
    EXPECT_TRUE(image::ensure_vips());
    const std::size_t sample = sixteen ? 2 : 1;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * bands * sample);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            for (int b = 0; b < bands; ++b, at += sample) {
                if (sixteen) {
                    const auto v = static_cast<std::uint16_t>(c[b]);
                    std::memcpy(&raw[at], &v, 2);
                } else {
                    raw[at] = static_cast<std::uint8_t>(c[b]);
                }
            }
        }
    ImagePtr img(vips_image_new_from_memory_copy(raw.data(), raw.size(), width, height, bands,
                                                 sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    const bool grey = bands <= 2;
    img->Type = grey ? (sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                     : (sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    if (decorate) decorate(img.get());
    void* buf = nullptr;
    std::size_t len = 0;
    const int status = saved == Saved::Png
                           ? vips_pngsave_buffer(img.get(), &buf, &len, "bitdepth", sixteen ? 16 : 8, nullptr)
                           : vips_jpegsave_buffer(img.get(), &buf, &len, "Q", 95, nullptr);
    EXPECT_EQ(status, 0) << vips_error_buffer();
    Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

Bytes uniform(int width, int height, int bands, bool sixteen, Saved saved, Colour c) {
    return make_picture(width, height, bands, sixteen, saved, [c](int, int) { return c; });
}

// A stored photo, decoded again.
struct Photo {
    ImagePtr img;
    int width() const { return img->Xsize; }
    int height() const { return img->Ysize; }
    int bands() const { return img->Bands; }
    Colour at(int x, int y) const {
        double* values = nullptr;
        int n = 0;
        EXPECT_EQ(vips_getpoint(img.get(), &values, &n, x, y, nullptr), 0);
        Colour c{0, 0, 0, 0};
        for (int b = 0; b < n && b < 4; ++b) c[b] = values[b];
        g_free(values);
        return c;
    }
    bool has(const char* field) const { return vips_image_get_typeof(img.get(), field) != 0; }
};

Photo decode_photo(const Bytes& jpeg) {
    EXPECT_GE(jpeg.size(), 3u);
    EXPECT_TRUE(jpeg.size() >= 3 && jpeg[0] == 0xff && jpeg[1] == 0xd8 && jpeg[2] == 0xff) << "not a JPEG";
    auto img = run_vips([&](VipsImage** out) {
        return vips_jpegload_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), out, nullptr);
    });
    EXPECT_TRUE(img) << img.error().text();
    return {std::move(*img)};
}

::testing::AssertionResult near(const Colour& got, const Colour& want, int bands, double tolerance) {
    for (int b = 0; b < bands; ++b)
        if (std::abs(got[b] - want[b]) > tolerance)
            return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2]
                                                 << "), want (" << want[0] << ", " << want[1] << ", "
                                                 << want[2] << ")";
    return ::testing::AssertionSuccess();
}

TEST(YarnPhoto, CropsTheCentredSquareAndScalesOnlyWhatIsLarger) {
    // Red outside the square that must be kept; inside it green, with its
    // bottom-right quarter blue. A square one pixel off shows red at an edge.
    struct Case { int width, height, left, top, side, out; };
    const Case cases[] = {
        {1000, 600, 200, 0, 600, 600},    // cropped, not scaled
        {1001, 800, 100, 0, 800, 800},    // odd surplus: the extra column stays on the right
        {801, 801, 0, 0, 801, 800},       // scaled, nothing cropped
        {3000, 2000, 500, 0, 2000, 800},  // cropped and scaled
        {200, 300, 0, 50, 200, 200},      // portrait, never enlarged
        {999, 1601, 0, 301, 999, 800},    // odd side and odd surplus, scaled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Bytes png = make_picture(c.width, c.height, 3, false, Saved::Png, [&](int x, int y) {
            if (x < c.left || x >= c.left + c.side || y < c.top || y >= c.top + c.side) return kRed;
            return x >= c.left + c.side / 2 && y >= c.top + c.side / 2 ? kBlue : kGreen;
        });
        auto jpeg = make_yarn_photo(png);
        ASSERT_TRUE(jpeg) << jpeg.error().text();
        const Photo photo = decode_photo(*jpeg);
        ASSERT_EQ(photo.width(), c.out);
        ASSERT_EQ(photo.height(), c.out);
        EXPECT_EQ(photo.bands(), 3);
        const int last = c.out - 1, quarter = c.out / 4;
        for (auto [x, y] : {std::pair{0, 0}, {0, quarter}, {quarter, 0}, {last, quarter}, {quarter, last},
                            {last, 0}, {0, last}, {quarter, quarter}})
            EXPECT_TRUE(near(photo.at(x, y), kGreen, 3, 28)) << "at " << x << "," << y;
        for (auto [x, y] : {std::pair{last, last}, {3 * quarter, 3 * quarter}})
            EXPECT_TRUE(near(photo.at(x, y), kBlue, 3, 28)) << "at " << x << "," << y;
    }
}

TEST(YarnPhoto, KeepsGreyAsOneBandAndDropsAlphaWithoutBlending) {
    struct Case { const char* name; Bytes picture; int bands; Colour want; };
    const Case cases[] = {
        {"8-bit grey PNG", uniform(64, 48, 1, false, Saved::Png, {77}), 1, {77}},
        {"16-bit grey PNG", uniform(64, 48, 1, true, Saved::Png, {0xc8ff}), 1, {200}},
        {"grey PNG with transparent alpha", uniform(48, 64, 2, false, Saved::Png, {90, 0}), 1, {90}},
        {"16-bit grey PNG with alpha", uniform(48, 64, 2, true, Saved::Png, {0x4000, 0x8000}), 1, {64}},
        {"RGB PNG", uniform(64, 48, 3, false, Saved::Png, {200, 40, 90}), 3, {200, 40, 90}},
        {"RGBA PNG with transparent pixels", uniform(64, 48, 4, false, Saved::Png, {200, 40, 90, 0}), 3,
         {200, 40, 90}},
        {"16-bit RGBA PNG", uniform(64, 48, 4, true, Saved::Png, {0x3300, 0x9900, 0xcc00, 0x0100}), 3,
         {0x33, 0x99, 0xcc}},
        {"8-bit grey JPEG", uniform(64, 48, 1, false, Saved::Jpeg, {120}), 1, {120}},
        {"RGB JPEG", uniform(64, 48, 3, false, Saved::Jpeg, {30, 60, 200}), 3, {30, 60, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto jpeg = make_yarn_photo(c.picture);
        ASSERT_TRUE(jpeg) << jpeg.error().text();
        const Photo photo = decode_photo(*jpeg);
        EXPECT_EQ(photo.width(), 48);
        EXPECT_EQ(photo.height(), 48);
        EXPECT_EQ(photo.bands(), c.bands);
        EXPECT_EQ(photo.img->BandFmt, VIPS_FORMAT_UCHAR);
        EXPECT_TRUE(near(photo.at(24, 24), c.want, c.bands, 6));
    }
}

TEST(YarnPhoto, CmykJpegBecomesRgb) {
    const Bytes cmyk = make_picture(40, 40, 4, false, Saved::Jpeg, [](int, int) { return Colour{0, 0, 0, 0}; },
                                    [](VipsImage* img) { img->Type = VIPS_INTERPRETATION_CMYK; });
    auto jpeg = make_yarn_photo(cmyk);
    ASSERT_TRUE(jpeg) << jpeg.error().text();
    const Photo photo = decode_photo(*jpeg);
    EXPECT_EQ(photo.bands(), 3);
    EXPECT_EQ(photo.img->Type, VIPS_INTERPRETATION_sRGB);
    EXPECT_TRUE(near(photo.at(20, 20), {255, 255, 255}, 3, 12));  // no ink: white paper
}

// The first entries of the JPEG's luminance quantisation table, in file
// (zigzag) order.
std::vector<int> luminance_table_start(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xdb && jpeg[i + 4] == 0x00)  // 8-bit table 0
            return {jpeg[i + 5], jpeg[i + 6], jpeg[i + 7]};
    return {};
}

TEST(YarnPhoto, StoresPixelsUnrotatedWithoutMetadataAtQuality85) {
    // Left half red, right half blue, tagged "rotate 90 degrees" with a
    // colour profile and 300 dpi. Applying the tag would turn the halves
    // into a top and a bottom.
    const Bytes tagged = make_picture(
        80, 40, 3, false, Saved::Jpeg, [](int x, int) { return x < 40 ? kRed : kBlue; },
        [](VipsImage* img) {
            vips_image_set_int(img, "orientation", 6);
            VipsBlob* profile = nullptr;
            ASSERT_EQ(vips_profile_load("srgb", &profile, nullptr), 0);
            std::size_t length = 0;
            const void* data = vips_blob_get(profile, &length);
            vips_image_set_blob_copy(img, VIPS_META_ICC_NAME, data, length);
            vips_area_unref(VIPS_AREA(profile));
            img->Xres = img->Yres = 300 / 25.4;
        });
    const Photo source = decode_photo(tagged);
    ASSERT_TRUE(source.has(VIPS_META_EXIF_NAME));
    ASSERT_TRUE(source.has(VIPS_META_ICC_NAME));
    ASSERT_EQ(std::lround(source.img->Xres * 25.4), 300);

    auto jpeg = make_yarn_photo(tagged);
    ASSERT_TRUE(jpeg) << jpeg.error().text();
    const Photo photo = decode_photo(*jpeg);
    ASSERT_EQ(photo.width(), 40);
    ASSERT_EQ(photo.height(), 40);
    EXPECT_TRUE(near(photo.at(5, 5), kRed, 3, 28));
    EXPECT_TRUE(near(photo.at(5, 35), kRed, 3, 28));
    EXPECT_TRUE(near(photo.at(35, 5), kBlue, 3, 28));
    EXPECT_TRUE(near(photo.at(35, 35), kBlue, 3, 28));
    for (const char* field : {VIPS_META_EXIF_NAME, VIPS_META_ICC_NAME, VIPS_META_XMP_NAME, VIPS_META_IPTC_NAME,
                              VIPS_META_ORIENTATION})
        EXPECT_FALSE(photo.has(field)) << field;
    EXPECT_NE(std::lround(photo.img->Xres * 25.4), 300);
    // Quality 85 scales the standard table (16, 11, 12, ...) by 30%.
    EXPECT_THAT(luminance_table_start(*jpeg), ::testing::ElementsAre(5, 3, 4));
}

TEST(YarnPhoto, RefusesWhatIsNotAReadablePngOrJpeg) {
    const Bytes jpeg = make_picture(256, 256, 3, false, Saved::Jpeg,
                                    [](int x, int y) { return Colour{double(x), double(y), double(x ^ y)}; });
    const Bytes png = make_picture(256, 256, 3, false, Saved::Png,
                                   [](int x, int y) { return Colour{double(x), double(y), double(x ^ y)}; });
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    ImagePtr rgb(vips_image_new_from_memory_copy(png.data(), 48, 4, 4, 3, VIPS_FORMAT_UCHAR));
    void* buf = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(vips_webpsave_buffer(rgb.get(), &buf, &len, nullptr), 0);
    const Bytes webp(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    Bytes random(4096);
    std::mt19937 gen(17);
    for (auto& b : random) b = static_cast<std::uint8_t>(gen());
    Bytes png_signature_then_noise(png.begin(), png.begin() + 8);
    png_signature_then_noise.insert(png_signature_then_noise.end(), random.begin(), random.end());

    struct Case { const char* name; Bytes input; };
    const Case cases[] = {
        {"GIF", gif},
        {"WebP", webp},
        {"empty", {}},
        {"random bytes", random},
        {"PNG signature, then noise", png_signature_then_noise},
        {"JPEG cut in half", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
        {"PNG cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"JPEG signature alone", {0xff, 0xd8, 0xff}},
    };
    for (const auto& c : cases) {
        auto result = make_yarn_photo(c.input);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), AppError::Kind::Io) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: ")) << c.name;
        // Each says why, in the library's words or ours.
        EXPECT_THAT(result.error().detail(), ::testing::Not(::testing::HasSubstr("without a message"))) << c.name;
    }
    // The whole pictures themselves are fine.
    EXPECT_TRUE(make_yarn_photo(jpeg));
    EXPECT_TRUE(make_yarn_photo(png));
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - k)));
}

// A real one-pixel PNG whose header then claims width x height.
Bytes png_claiming(int width, int height, int bands, bool sixteen) {
    Bytes png = uniform(1, 1, bands, sixteen, Saved::Png, {1, 2, 3, 4});
    // Signature (8), IHDR length (4) and type (4), then width and height.
    put_be(png, 16, static_cast<std::uint32_t>(width), 4);
    put_be(png, 20, static_cast<std::uint32_t>(height), 4);
    put_be(png, 29, crc32(&png[12], 17), 4);
    return png;
}

// A real 16x16 JPEG (baseline, or progressive with every component sampled
// 1x1) whose frame header then claims width x height.
Bytes jpeg_claiming(int width, int height, bool progressive = false) {
    Bytes jpeg = uniform(16, 16, 3, false, Saved::Jpeg, {1, 2, 3});
    if (progressive) {
        ImagePtr img(vips_image_new_from_memory_copy(jpeg.data(), 16 * 16 * 3, 16, 16, 3, VIPS_FORMAT_UCHAR));
        void* buf = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(vips_jpegsave_buffer(img.get(), &buf, &len, "interlace", TRUE, "subsample_mode",
                                       VIPS_FOREIGN_SUBSAMPLE_OFF, nullptr),
                  0);
        jpeg.assign(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
        g_free(buf);
    }
    const std::uint8_t frame = progressive ? 0xc2 : 0xc0;
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == frame) {
            put_be(jpeg, i + 5, static_cast<std::uint32_t>(height), 2);
            put_be(jpeg, i + 7, static_cast<std::uint32_t>(width), 2);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

long peak_rss_kib() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

TEST(YarnPhoto, RefusesFromTheHeaderWhatWouldDecodeToMoreThan512MiB) {
    ASSERT_TRUE(make_yarn_photo(uniform(8, 8, 3, false, Saved::Png, {1, 2, 3})));  // the library started
    struct Case { const char* name; Bytes picture; };
    const Case refused[] = {
        {"RGBA 16384x8193", png_claiming(16384, 8193, 4, false)},
        {"16-bit grey 16384x16385", png_claiming(16384, 16385, 1, true)},
        {"16-bit RGBA 1000000x1000000", png_claiming(1000000, 1000000, 4, true)},
        // 507 MB of pixels, but twice that in coefficients first.
        {"progressive RGB JPEG 13000x13000", jpeg_claiming(13000, 13000, true)},
        {"progressive RGB JPEG 65000x65000", jpeg_claiming(65000, 65000, true)},
    };
    // At the limit itself a picture is decoded (and fails here, as none of
    // these pictures holds the pixels that it claims).
    const Case decoded[] = {
        {"RGBA 16384x8192: exactly 512 MiB", png_claiming(16384, 8192, 4, false)},
        {"grey 16384x32768: exactly 512 MiB", png_claiming(16384, 32768, 1, false)},
        // A baseline JPEG is decoded an eighth of its side, a row of blocks at a time.
        {"baseline RGB JPEG 65000x65000", jpeg_claiming(65000, 65000)},
        {"progressive RGB JPEG 2000x2000: 23 MiB of coefficients", jpeg_claiming(2000, 2000, true)},
    };
    const long peak_before = peak_rss_kib();
    for (const auto& c : refused) {
        auto result = make_yarn_photo(c.picture);
        ASSERT_FALSE(result) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: the picture is ")) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::EndsWith("MiB allowed")) << c.name;
    }
    EXPECT_LT(peak_rss_kib() - peak_before, 32 * 1024) << "KiB more at the peak";
    for (const auto& c : decoded) {
        auto result = make_yarn_photo(c.picture);
        ASSERT_FALSE(result) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: ")) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::Not(::testing::HasSubstr("MiB allowed"))) << c.name;
    }
    auto text = make_yarn_photo(png_claiming(20000, 20000, 4, false));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(),
              "IO error: the picture is 20000x20000 pixels and would need 1526 MiB decoded, more than the 512 MiB "
              "allowed");
    text = make_yarn_photo(jpeg_claiming(13000, 13000, true));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(),
              "IO error: the picture is a JPEG in several scans of 13000x13000 pixels and would need 968 MiB to "
              "decode, more than the 512 MiB allowed");
}

TEST(YarnPhoto, AJpegWhoseDataEndsBeforeItsSizeIsRefusedNotPaddedWithGrey) {
    for (int side : {13377, 3000, 801}) {
        auto result = make_yarn_photo(jpeg_claiming(side, side));
        ASSERT_FALSE(result) << side;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: ")) << side;
    }
}

TEST(YarnPhoto, SeveralThreadsAtOnceGetTheSamePhoto) {
    const Bytes png = make_picture(1200, 900, 3, false, Saved::Png,
                                   [](int x, int y) { return Colour{double(x % 256), double(y % 256), 128}; });
    auto expected = make_yarn_photo(png);
    ASSERT_TRUE(expected);
    std::vector<Result<Bytes>> results(6, fail(AppError::io("not run")));
    {
        std::vector<std::jthread> threads;
        for (auto& r : results) threads.emplace_back([&] { r = make_yarn_photo(png); });
    }
    for (const auto& r : results) {
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, *expected);
    }
}

std::size_t thread_count() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                   std::filesystem::directory_iterator()));
}

// Workers hand their buffers back just after the picture is answered; the
// wait is long only for a loaded machine, and ends as soon as they are back.
bool buffers_freed_soon() {
    for (int k = 0; k < 1000 && vips_tracked_get_mem() != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return vips_tracked_get_mem() == 0 && vips_tracked_get_allocs() == 0;
}

TEST(YarnPhoto, KeepsNoCacheNoBuffersAndABoundedNumberOfThreads) {
    const std::size_t threads_before = thread_count();
    const Bytes png = make_picture(2400, 1800, 3, false, Saved::Png,
                                   [](int x, int y) { return Colour{double(x % 256), double(y % 256), 99}; });
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(make_yarn_photo(png));
        EXPECT_TRUE(buffers_freed_soon());
    }
    EXPECT_EQ(vips_cache_get_max(), 0);
    EXPECT_EQ(vips_cache_get_size(), 0);
    // Workers are reused from one photo to the next and exit when idle; a
    // photo never runs more than the bound and the encoder's writer.
    EXPECT_LE(thread_count(), threads_before + static_cast<std::size_t>(image::kMaxImageThreads) + 3);
}

}  // namespace
}  // namespace tf::test
