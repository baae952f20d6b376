// The yarn photo pipeline on pictures made here with libvips: geometry,
// pixel layouts, metadata, refused inputs and what the library keeps
// afterwards. Each output is decoded again and measured.
#include <sys/resource.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "decoder/jpeg_frame.hpp"
#include "image/decoding_memory.hpp"
#include "image/vips_runtime.hpp"
#include "image/yarn_photo.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using image::ImagePtr;
using image::make_yarn_photo;
using image::run_vips;
using Colour = std::array<double, 4>;

// The fourth number is opaque alpha, unused in three-band pictures. The colours lie more than 100
// apart in at least one channel, so the tolerance of 28 used with them can't mistake one for
// another.
const Colour kRed{220, 30, 30, 255}, kGreen{40, 170, 60, 255}, kBlue{30, 60, 200, 255};

enum class Saved { Png, Jpeg };

// A picture whose pixel (x, y) is pixel(x, y): channels in order, 8 or 16
// bits per sample, saved as PNG (16 bits kept) or JPEG at quality 95.
Bytes make_picture(int width, int height, int bands, bool sixteen, Saved saved,
                   const std::function<Colour(int, int)>& pixel,
                   const std::function<void(VipsImage*)>& decorate = {}) {
    // Tests build their pictures before calling the pipeline, so libvips has to be started here,
    // ahead of the first call into it.
    EXPECT_TRUE(image::ensure_vips());
    const std::size_t sample = sixteen ? 2 : 1;
    // Samples are interleaved and rows follow each other without padding, the layout that libvips
    // expects of a memory image.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * bands * sample);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = pixel(x, y);
            // `at` moves by one sample per band and runs on across rows. `bands` may be at most 4,
            // the length of `Colour`.
            for (int b = 0; b < bands; ++b, at += sample) {
                if (sixteen) {
                    // The sample is stored in the machine's own byte order, through memcpy because
                    // the buffer is one of bytes. The value must fit the sample type: converting a
                    // double that is out of range is undefined.
                    const auto v = static_cast<std::uint16_t>(c[b]);
                    std::memcpy(&raw[at], &v, 2);
                } else {
                    raw[at] = static_cast<std::uint8_t>(c[b]);
                }
            }
        }
    // The `_copy` form gives the image its own pixels, so it doesn't depend on `raw`.
    ImagePtr img(vips_image_new_from_memory_copy(raw.data(), raw.size(), width, height, bands,
                                                 sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    // Bare memory says nothing about colour, so the interpretation is set from the band count: one
    // or two bands are grey (with alpha), three or four are RGB (with alpha).
    const bool grey = bands <= 2;
    img->Type = grey ? (sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                     : (sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    // Runs after the interpretation is set and before saving, so a caller can override the type,
    // as the CMYK test does, or attach metadata that the saver will write.
    if (decorate) decorate(img.get());
    void* buf = nullptr;
    std::size_t len = 0;
    const int status = saved == Saved::Png
                           ? vips_pngsave_buffer(img.get(), &buf, &len, "bitdepth", sixteen ? 16 : 8, nullptr)
                           : vips_jpegsave_buffer(img.get(), &buf, &len, "Q", 95, nullptr);
    EXPECT_EQ(status, 0) << vips_error_buffer();
    // The saver allocated the buffer with GLib, so its bytes are copied out and it is released
    // with `g_free`.
    Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

// Channels that the caller leaves out of `c` are zero, so `{77}` is enough for one grey band.
Bytes uniform(int width, int height, int bands, bool sixteen, Saved saved, Colour c) {
    return make_picture(width, height, bands, sixteen, saved, [c](int, int) { return c; });
}

// A stored photo, decoded again.
struct Photo {
    ImagePtr img;
    int width() const { return img->Xsize; }
    int height() const { return img->Ysize; }
    int bands() const { return img->Bands; }
    // `vips_getpoint` allocates an array with one double per band, which must be freed here. Bands
    // past the fourth are dropped, and channels that the picture lacks stay 0.
    Colour at(int x, int y) const {
        double* values = nullptr;
        int n = 0;
        EXPECT_EQ(vips_getpoint(img.get(), &values, &n, x, y, nullptr), 0);
        Colour c{0, 0, 0, 0};
        for (int b = 0; b < n && b < 4; ++b) c[b] = values[b];
        g_free(values);
        return c;
    }
    // libvips reports type 0 for a field that the image doesn't have.
    bool has(const char* field) const { return vips_image_get_typeof(img.get(), field) != 0; }
};

// The loader is handed the caller's bytes and libvips may read pixels late, so keep `jpeg` alive
// for as long as the returned Photo is in use.
Photo decode_photo(const Bytes& jpeg) {
    EXPECT_GE(jpeg.size(), 3u);
    // The size is tested again because the EXPECT above doesn't stop the function, and the
    // indexing would otherwise run past a short buffer.
    EXPECT_TRUE(jpeg.size() >= 3 && jpeg[0] == 0xff && jpeg[1] == 0xd8 && jpeg[2] == 0xff) << "not a JPEG";
    auto img = run_vips([&](VipsImage** out) {
        return vips_jpegload_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), out, nullptr);
    });
    EXPECT_TRUE(img) << img.error().text();
    return {std::move(*img)};
}

::testing::AssertionResult near(const Colour& got, const Colour& want, int bands, double tolerance) {
    // Compares the first `bands` channels one by one and fails at the first that is off by more
    // than `tolerance`. A difference equal to the tolerance passes. Lossy JPEG output makes exact
    // comparison impossible.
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
    // `side` is the shorter edge, `left` and `top` are half the surplus rounded down, and `out` is
    // `side` capped at 800. For 1001x800 the surplus is 201, so 100 columns go on the left and 101
    // on the right.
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
            // The halving rounds down: with a side of 801 blue begins at offset 400, so the blue
            // part is one pixel larger than the green beside it.
            return x >= c.left + c.side / 2 && y >= c.top + c.side / 2 ? kBlue : kGreen;
        });
        auto jpeg = make_yarn_photo(png);
        ASSERT_TRUE(jpeg) << jpeg.error().text();
        const Photo photo = decode_photo(*jpeg);
        // A wrong size must stop the test here, since the points below are computed from `c.out`
        // and could lie outside the photo.
        ASSERT_EQ(photo.width(), c.out);
        ASSERT_EQ(photo.height(), c.out);
        EXPECT_EQ(photo.bands(), 3);
        // The points touch the four edges and three corners, where a shifted crop would show red.
        // With an output of 200 they use 0, 50 and 199, and none has both coordinates in the
        // second half, so green is expected throughout.
        const int last = c.out - 1, quarter = c.out / 4;
        for (auto [x, y] : {std::pair{0, 0}, {0, quarter}, {quarter, 0}, {last, quarter}, {quarter, last},
                            {last, 0}, {0, last}, {quarter, quarter}})
            EXPECT_TRUE(near(photo.at(x, y), kGreen, 3, 28)) << "at " << x << "," << y;
        // The bottom-right corner and the middle of the blue quarter. At an output of 200 the
        // second point is (150, 150), well past the boundary at 100.
        for (auto [x, y] : {std::pair{last, last}, {3 * quarter, 3 * quarter}})
            EXPECT_TRUE(near(photo.at(x, y), kBlue, 3, 28)) << "at " << x << "," << y;
    }
}

TEST(YarnPhoto, KeepsGreyAsOneBandAndDropsAlphaWithoutBlending) {
    struct Case { const char* name; Bytes picture; int bands; Colour want; };
    // Sixteen-bit samples should come out as their high byte: 0xc8ff gives 0xc8, which is 200, and
    // 0x4000 gives 64. Alpha values are low so that blending would show: over black, 0x4000 with
    // alpha 0x8000 would turn into about 32, and a fully transparent pixel into 0.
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
        // The sources are 64x48 or 48x64, so the kept square has a side of 48 either way.
        EXPECT_EQ(photo.width(), 48);
        EXPECT_EQ(photo.height(), 48);
        EXPECT_EQ(photo.bands(), c.bands);
        // Also shows that 16-bit sources were reduced to 8 bits per sample.
        EXPECT_EQ(photo.img->BandFmt, VIPS_FORMAT_UCHAR);
        // The pictures are uniform, so one point in the middle speaks for the whole, and a narrow
        // tolerance is enough to absorb JPEG rounding.
        EXPECT_TRUE(near(photo.at(24, 24), c.want, c.bands, 6));
    }
}

TEST(YarnPhoto, CmykJpegBecomesRgb) {
    // Four bands would otherwise be labelled RGB with alpha. Relabelling them just before saving
    // makes the encoder write a four-ink JPEG.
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
    // The search starts behind the two-byte start marker. After 0xff 0xdb come two length bytes
    // and one byte holding precision and table number, so the table's values begin at offset 5.
    // The loop bound keeps the furthest index used inside the data. Without a match the result is
    // empty, which fails the caller's comparison.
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
            // The saver turns this field into an EXIF block, which is why the check on the source
            // below looks for EXIF.
            vips_image_set_int(img, "orientation", 6);
            VipsBlob* profile = nullptr;
            // An ASSERT inside this lambda leaves just the lambda, not the test. If the profile
            // can't be loaded, the check on the source below is what stops the test.
            ASSERT_EQ(vips_profile_load("srgb", &profile, nullptr), 0);
            std::size_t length = 0;
            const void* data = vips_blob_get(profile, &length);
            // The image takes its own copy of the profile, so the blob can be released on the next
            // line.
            vips_image_set_blob_copy(img, VIPS_META_ICC_NAME, data, length);
            vips_area_unref(VIPS_AREA(profile));
            // libvips keeps resolution in pixels per millimetre: 300 / 25.4 is about 11.8.
            img->Xres = img->Yres = 300 / 25.4;
        });
    // Makes sure that the source really carries the tags and the resolution. Without this, their
    // absence from the photo would prove nothing.
    const Photo source = decode_photo(tagged);
    ASSERT_TRUE(source.has(VIPS_META_EXIF_NAME));
    ASSERT_TRUE(source.has(VIPS_META_ICC_NAME));
    ASSERT_EQ(std::lround(source.img->Xres * 25.4), 300);

    auto jpeg = make_yarn_photo(tagged);
    ASSERT_TRUE(jpeg) << jpeg.error().text();
    const Photo photo = decode_photo(*jpeg);
    ASSERT_EQ(photo.width(), 40);
    ASSERT_EQ(photo.height(), 40);
    // The crop keeps source columns 20 to 59, so the seam at column 40 lands on column 20 of the
    // photo. The four points lie 15 pixels or more from it, clear of colour bleeding. After a
    // rotation, the two red points would no longer have the same colour.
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
    // A varied pattern keeps the compressed data long, so that cutting the file in half really
    // removes pixels.
    const Bytes jpeg = make_picture(256, 256, 3, false, Saved::Jpeg,
                                    [](int x, int y) { return Colour{double(x), double(y), double(x ^ y)}; });
    const Bytes png = make_picture(256, 256, 3, false, Saved::Png,
                                   [](int x, int y) { return Colour{double(x), double(y), double(x ^ y)}; });
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    // The first 48 bytes of the PNG file serve as 4 x 4 x 3 samples. What they look like doesn't
    // matter, since the WebP just has to be a genuine one.
    ImagePtr rgb(vips_image_new_from_memory_copy(png.data(), 48, 4, 4, 3, VIPS_FORMAT_UCHAR));
    void* buf = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(vips_webpsave_buffer(rgb.get(), &buf, &len, nullptr), 0);
    const Bytes webp(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    Bytes random(4096);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 gen(17);
    for (auto& b : random) b = static_cast<std::uint8_t>(gen());
    // The eight signature bytes get the input recognised as a PNG, so the refusal has to come from
    // what follows them.
    Bytes png_signature_then_noise(png.begin(), png.begin() + 8);
    png_signature_then_noise.insert(png_signature_then_noise.end(), random.begin(), random.end());

    struct Case { const char* name; Bytes input; };
    // The inputs fail at different depths: some aren't recognised as PNG or JPEG at all, some
    // break off right after a signature, and the halves have a usable header but too few pixels.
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
        // The kind and the prefix are part of the contract with callers: an unreadable picture is
        // an I/O error.
        EXPECT_EQ(result.error().kind(), AppError::Kind::Io) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: ")) << c.name;
        // Each says why, in the library's words or ours.
        EXPECT_THAT(result.error().detail(), ::testing::Not(::testing::HasSubstr("without a message"))) << c.name;
    }
    // The whole pictures themselves are fine.
    EXPECT_TRUE(make_yarn_photo(jpeg));
    // Together with the line above, this shows that the two cut cases fail because of the cut and
    // not because of the picture itself.
    EXPECT_TRUE(make_yarn_photo(png));
}

// The bitwise CRC-32 that PNG chunks use. `0u - (crc & 1u)` is all ones when the low bit is set
// and zero otherwise, so the polynomial is mixed in without a branch. zlib.h declares a global
// `crc32` with other parameters; inside this namespace the name finds this one.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low `bytes` bytes of `v`, highest first: 0x0102 with two bytes becomes 01 02. Higher
// bits are dropped, and the vector must already be long enough.
void put_be(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - k)));
}

// A real one-pixel PNG whose header then claims width x height.
Bytes png_claiming(int width, int height, int bands, bool sixteen) {
    Bytes png = uniform(1, 1, bands, sixteen, Saved::Png, {1, 2, 3, 4});
    // Signature (8), IHDR length (4) and type (4), then width and height.
    put_be(png, 16, static_cast<std::uint32_t>(width), 4);
    // The 13 bytes of IHDR data start at offset 16, with the width in the first four and the
    // height in the next four.
    put_be(png, 20, static_cast<std::uint32_t>(height), 4);
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12, and is
    // stored behind them at 29. Unless it is renewed, the picture would be refused for a bad CRC
    // and never for its claimed size.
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
        // `interlace` makes the encoder write several scans. Without subsampling the three
        // components are all full size, so a decoder has to hold three coefficients per pixel.
        EXPECT_EQ(vips_jpegsave_buffer(img.get(), &buf, &len, "interlace", TRUE, "subsample_mode",
                                       VIPS_FOREIGN_SUBSAMPLE_OFF, nullptr),
                  0);
        jpeg.assign(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
        g_free(buf);
    }
    // A progressive frame header has marker 0xc2, a baseline one 0xc0.
    const std::uint8_t frame = progressive ? 0xc2 : 0xc0;
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == frame) {
            // After the marker come two length bytes and one for precision, then the height and,
            // unlike in PNG, the width second. Both have 16 bits, so claims may go up to 65535. A
            // JPEG segment has no checksum to renew.
            put_be(jpeg, i + 5, static_cast<std::uint32_t>(height), 2);
            put_be(jpeg, i + 7, static_cast<std::uint32_t>(width), 2);
            return jpeg;
        }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// PNG files written chunk by chunk, so that each can be damaged in one
// place: a colour picture (RGB, 8 bits) whose row y, pixel x is
// (7x + 13y, ...), filter byte 0.
struct PngParts {
    // The defaults describe an intact 16x16 picture, so a test names just what it changes.
    // Designated initialisers must follow the order of declaration, so moving a field here can
    // break the calls.
    int width = 16, height = 16;
    int depth = 8, colour_type = 2, interlace = 0;
    int rows_stored = -1;          // rows of data in the stream, -1 for all
    bool wrong_adler = false;      // the zlib stream's own checksum
    // Applies to the checksum of each IDAT chunk when the stream is split.
    bool wrong_idat_crc = false;   // the chunk's CRC-32
    bool cut_stream = false;       // the compressed stream stops before its end
    bool no_iend = false;
    Bytes before_idat;             // chunks between IHDR and IDAT
    Bytes after_file;              // bytes after IEND
    // Must be at least 1, because the stream's length is divided by it.
    int idat_pieces = 1;           // the stream split over this many IDAT chunks
};

void append_chunk(Bytes& png, std::string_view type, const Bytes& data, bool wrong_crc = false) {
    // An offset is kept and not a pointer, because the vector may move its storage as it grows.
    const std::size_t at = png.size();
    png.resize(at + 4);
    put_be(png, at, static_cast<std::uint32_t>(data.size()), 4);
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, hence the start at `at + 4`. For an
    // empty chunk such as IEND it covers the four type letters alone.
    std::uint32_t crc = crc32(&png[at + 4], data.size() + 4);
    // Inverting all the bits can't give back the same value, so the checksum is certain to be
    // wrong.
    if (wrong_crc) crc ^= 0xffffffffu;
    png.resize(png.size() + 4);
    put_be(png, png.size() - 4, crc, 4);
}

Bytes make_png(const PngParts& p) {
    // Colour type 2 is RGB, 6 is RGBA and 4 is grey with alpha. The rest count as one channel,
    // including the invalid type 1 that a test asks for.
    const int channels = p.colour_type == 2 ? 3 : p.colour_type == 6 ? 4 : p.colour_type == 4 ? 2 : 1;
    // Rows are rounded up to whole bytes: 17 pixels of 1-bit grey need 3 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(p.width) * channels * p.depth + 7) / 8;
    Bytes raw;
    const int rows = p.rows_stored < 0 ? p.height : p.rows_stored;
    if (p.interlace) {
        // Seven passes over the grid, each row with its filter byte 0; only
        // the amount of data matters here.
        const int start_x[] = {0, 4, 0, 2, 0, 1, 0}, step_x[] = {8, 8, 4, 4, 2, 2, 1};
        const int start_y[] = {0, 0, 4, 0, 2, 0, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
        std::size_t bytes = 0;
        for (int k = 0; k < 7; ++k) {
            // Rounds up the number of columns that a pass touches. At width 33, the first pass
            // takes (33 - 0 + 7) / 8 = 5 columns.
            const int cols = (p.width - start_x[k] + step_x[k] - 1) / step_x[k];
            const int lines = (rows - start_y[k] + step_y[k] - 1) / step_y[k];
            // A pass without pixels has no rows at all, not even their filter bytes, so it must
            // add nothing.
            if (cols > 0 && lines > 0)
                bytes += static_cast<std::size_t>(lines) *
                         (1 + (static_cast<std::size_t>(cols) * channels * p.depth + 7) / 8);
        }
        raw.assign(bytes, 0);
    } else {
        for (int y = 0; y < rows; ++y) {
            // The filter byte 0 in front of each row means that the bytes are stored as they are.
            raw.push_back(0);
            for (std::size_t x = 0; x < row_bytes; ++x) raw.push_back(static_cast<std::uint8_t>(x * 7 + y * 13));
        }
    }
    // `size` goes in as the room available and comes back as the length used, so the buffer is
    // trimmed to it afterwards.
    uLongf size = compressBound(raw.size());
    Bytes stream(size);
    EXPECT_EQ(compress(stream.data(), &size, raw.data(), raw.size()), Z_OK);
    stream.resize(size);
    // A zlib stream ends with its Adler-32, so changing the last byte spoils just that. The chunk
    // CRC is computed later, over the changed bytes, and still matches, which leaves one fault to
    // be found.
    if (p.wrong_adler) stream.back() ^= 0x5a;
    // Takes off the four checksum bytes and the last two of the compressed data. The chunk's
    // length and CRC fit what is left, so the file looks whole from outside.
    if (p.cut_stream) stream.resize(stream.size() - 6);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The compression and filter methods, bytes 10 and 11, stay 0 from the initialisation, which
    // is the value that PNG defines for them.
    Bytes ihdr(13);
    put_be(ihdr, 0, static_cast<std::uint32_t>(p.width), 4);
    put_be(ihdr, 4, static_cast<std::uint32_t>(p.height), 4);
    ihdr[8] = static_cast<std::uint8_t>(p.depth);
    ihdr[9] = static_cast<std::uint8_t>(p.colour_type);
    ihdr[12] = static_cast<std::uint8_t>(p.interlace);
    append_chunk(png, "IHDR", ihdr);
    png.insert(png.end(), p.before_idat.begin(), p.before_idat.end());
    // Rounded up, so that no remainder needs an extra chunk: 20 bytes in 7 pieces gives 3 per
    // piece, six full chunks and one of 2. A very short stream can end up in fewer chunks than
    // asked for.
    const std::size_t piece = (stream.size() + p.idat_pieces - 1) / p.idat_pieces;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        append_chunk(png, "IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + piece)),
                     p.wrong_idat_crc);
    if (!p.no_iend) append_chunk(png, "IEND", {});
    png.insert(png.end(), p.after_file.begin(), p.after_file.end());
    return png;
}

Bytes text_chunk(bool wrong_crc) {
    Bytes chunk;
    // The zero byte that separates keyword and text is added as a character, since inside a
    // literal it would end the string.
    const std::string text = std::string("Comment") + '\0' + "a yarn";
    append_chunk(chunk, "tEXt", Bytes(text.begin(), text.end()), wrong_crc);
    return chunk;
}

// A JPEG with its first `marker` segment's start from `from` found, for
// edits around it.
std::size_t find_marker(const Bytes& jpeg, std::uint8_t marker, std::size_t from = 2) {
    // Compares bytes without walking the segments. Starting at 2 by default skips the start
    // marker. If nothing matches, the test is marked as failed and 2 is returned, an offset at
    // which callers can still insert.
    for (std::size_t i = from; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == marker) return i;
    ADD_FAILURE() << "no marker " << int(marker);
    return 2;
}

// Works on its own copy, so the tables below can derive many variants from one picture.
Bytes with_inserted(Bytes b, std::size_t at, const Bytes& insert) {
    b.insert(b.begin() + static_cast<long>(at), insert.begin(), insert.end());
    return b;
}

Bytes without_last(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

Bytes jpeg_saved(int width, int height, bool progressive) {
    // The pattern varies in the three channels, so the scans hold enough data for a cut of 40
    // bytes to lose pixels. It is drawn as a PNG first and loaded back, and `raw_png` has to
    // outlive the save below because libvips may decode it only then.
    const Bytes raw_png = make_picture(width, height, 3, false, Saved::Png, [](int x, int y) {
        return Colour{double((x * 5) % 256), double((y * 3) % 256), double((x + y) % 256)};
    });
    auto img = run_vips([&](VipsImage** out) {
        return vips_pngload_buffer(const_cast<std::uint8_t*>(raw_png.data()), raw_png.size(), out, nullptr);
    });
    EXPECT_TRUE(img);
    void* buf = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(vips_jpegsave_buffer(img->get(), &buf, &len, "Q", 90, "interlace", progressive, nullptr), 0);
    Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

// `jpeg` with four stray bytes before the first segment of each marker in
// `before` (its `nth` one when given), as some writers leave them.
Bytes with_stray_bytes(Bytes jpeg, std::initializer_list<std::uint8_t> before, int nth = 1) {
    // Markers are handled one after another on the already altered bytes. The inserted 0xff is
    // followed by 0x00, which is no marker, so later searches aren't misled by it.
    for (std::uint8_t marker : before) {
        std::size_t at = find_marker(jpeg, marker);
        // Starting two bytes on steps over the marker just found; otherwise the same one would be
        // found again.
        for (int k = 1; k < nth; ++k) at = find_marker(jpeg, marker, at + 2);
        jpeg = with_inserted(jpeg, at, {0x00, 0x5a, 0xff, 0x00});
    }
    return jpeg;
}

// Whether a picture is taken or refused follows whether its pixels are all
// there as they were meant: a warning about what lies between markers, an
// unknown version or a missing end marker after whole scans changes no
// pixel; missing rows, a cut scan and wrong checksums of image data do.
TEST(YarnPhoto, TakesPicturesThatAreOnlySlightlyOffAndRefusesDamagedOnes) {
    const Bytes jpeg = jpeg_saved(64, 48, false);
    const Bytes progressive = jpeg_saved(64, 48, true);
    // A complete APP0 segment whose length field, 16, counts itself but not the marker. It is
    // inserted at offset 2, directly behind the start marker.
    const Bytes jfif_201 = {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 2, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes jfif_301 = {0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 3, 1, 0, 0, 1, 0, 1, 0, 0};
    // `jpeg.size() - 40` is the length after the cut, so the end marker goes at the very end. The
    // file then closes properly, and the missing scan data is its one fault.
    const Bytes cut_scan = with_inserted(without_last(jpeg, 40), jpeg.size() - 40, {0xff, 0xd9});
    struct Case { const char* name; Bytes picture; bool taken; };
    // Cases come in near pairs, so that the deciding difference stands out. Losing the two-byte
    // end marker is accepted while losing 40 bytes isn't, and a wrong CRC is tolerated on a text
    // chunk but not on IDAT. The early-ending scans check that a harmless warning, or junk before
    // a marker, doesn't hide the missing pixels.
    const Case cases[] = {
        // JPEG
        {"JPEG", jpeg, true},
        {"JPEG with 2 junk bytes before its quantisation table", with_inserted(jpeg, find_marker(jpeg, 0xdb), {0, 0}), true},
        {"JPEG with junk bytes before three markers", with_stray_bytes(jpeg, {0xdb, 0xc0, 0xda}), true},
        {"progressive JPEG with junk bytes before a later scan", with_stray_bytes(progressive, {0xda}, 2), true},
        {"JPEG with JFIF version 2.01", with_inserted(jpeg, 2, jfif_201), true},
        {"JPEG with JFIF version 3.01", with_inserted(jpeg, 2, jfif_301), true},
        // The warning about the version is the only one the decoder shows.
        {"JPEG with JFIF version 3.01 whose scan ends early", with_inserted(cut_scan, 2, jfif_301), false},
        {"JPEG without its final end marker", without_last(jpeg, 2), true},
        {"progressive JPEG without its final end marker", without_last(progressive, 2), true},
        {"JPEG cut 40 bytes before its end", without_last(jpeg, 40), false},
        {"JPEG cut 40 bytes before its end, end marker put back",
         with_inserted(without_last(jpeg, 40), jpeg.size() - 40, {0xff, 0xd9}), false},
        {"the same with junk bytes before its frame",
         with_stray_bytes(with_inserted(without_last(jpeg, 40), jpeg.size() - 40, {0xff, 0xd9}), {0xc0}), false},
        {"JPEG cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 100), false},
        {"progressive JPEG cut in a scan", without_last(progressive, progressive.size() / 3), false},
        // PNG, valid
        {"PNG", make_png({}), true},
        {"PNG of grey 1-bit", make_png({.width = 17, .height = 5, .depth = 1, .colour_type = 0}), true},
        {"PNG of 16-bit RGBA", make_png({.width = 9, .height = 9, .depth = 16, .colour_type = 6}), true},
        {"interlaced PNG", make_png({.width = 33, .height = 17, .interlace = 1}), true},
        {"PNG with its data over 7 IDAT chunks", make_png({.idat_pieces = 7}), true},
        {"PNG with a text chunk", make_png({.before_idat = text_chunk(false)}), true},
        {"PNG with a wrong CRC on a text chunk", make_png({.before_idat = text_chunk(true)}), true},
        {"PNG without IEND", make_png({.no_iend = true}), true},
        {"PNG with bytes after IEND", make_png({.after_file = {'j', 'u', 'n', 'k'}}), true},
        // PNG, damaged
        {"16x16 PNG holding 8 rows", make_png({.rows_stored = 8}), false},
        {"64x64 PNG holding 32 rows", make_png({.width = 64, .height = 64, .rows_stored = 32}), false},
        {"20x20 PNG with a wrong Adler-32", make_png({.width = 20, .height = 20, .wrong_adler = true}), false},
        {"PNG with a wrong Adler-32 over 3 IDAT chunks", make_png({.wrong_adler = true, .idat_pieces = 3}), false},
        {"PNG with a wrong IDAT CRC", make_png({.wrong_idat_crc = true}), false},
        {"PNG whose compressed data stops early", make_png({.cut_stream = true}), false},
        {"interlaced PNG holding half its data", make_png({.width = 33, .height = 17, .interlace = 1, .rows_stored = 8}), false},
        {"PNG with bit depth 0", make_png({.depth = 0}), false},
        {"PNG of colour type 1", make_png({.colour_type = 1}), false},
        {"PNG whose image data holds no row", make_png({.rows_stored = 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes get the same answer every time.
        for (int k = 0; k < 5; ++k) {
            // Answering five times in a row would expose a result that depends on messages or
            // state left by an earlier call.
            auto result = make_yarn_photo(c.picture);
            if (c.taken) {
                ASSERT_TRUE(result) << result.error().text();
                const Photo photo = decode_photo(*result);
                EXPECT_EQ(photo.width(), photo.height());
            } else {
                ASSERT_FALSE(result);
                EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: "));
            }
        }
    }
}

// The decoder passes over stray bytes before a marker: they change neither
// the photo nor the answer, however large the picture claims to be and
// whatever else is wrong with it.
int scans(const Bytes& jpeg) {
    // Counts start-of-scan markers. Passed as `nth`, the count selects the last scan of a
    // progressive file.
    int n = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) n += jpeg[i] == 0xff && jpeg[i + 1] == 0xda;
    return n;
}

TEST(YarnPhoto, StrayBytesBeforeMarkersChangeNeitherThePhotoNorTheAnswer) {
    const Bytes jpeg = jpeg_saved(1000, 700, false);
    const Bytes progressive = jpeg_saved(1000, 700, true);
    struct Case { const char* name; Bytes clean; Bytes strayed; };
    // The pairs cover accepted pictures, damaged ones and ones that claim a huge size, because
    // stray bytes must neither rescue a bad picture nor spoil a good one.
    const Case cases[] = {
        {"a JPEG", jpeg, with_stray_bytes(jpeg, {0xdb, 0xc0, 0xc4, 0xda})},
        {"a progressive JPEG", progressive, with_stray_bytes(progressive, {0xc2, 0xda})},
        {"a progressive JPEG, before its last scan", progressive,
         with_stray_bytes(progressive, {0xda}, scans(progressive))},
        {"a JPEG without its end marker", without_last(jpeg, 2), with_stray_bytes(without_last(jpeg, 2), {0xc0})},
        {"a JPEG whose scan ends early", with_inserted(without_last(jpeg, 90), jpeg.size() - 90, {0xff, 0xd9}),
         with_stray_bytes(with_inserted(without_last(jpeg, 90), jpeg.size() - 90, {0xff, 0xd9}), {0xc0})},
        {"a 12000x12000 JPEG", jpeg_claiming(12000, 12000), with_stray_bytes(jpeg_claiming(12000, 12000), {0xc0})},
        {"a progressive 9000x9000 JPEG", jpeg_claiming(9000, 9000, true),
         with_stray_bytes(jpeg_claiming(9000, 9000, true), {0xc2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the test itself: if nothing had been inserted, the comparison would be of a
        // picture with itself.
        ASSERT_NE(c.strayed.size(), c.clean.size());
        const auto expected = make_yarn_photo(c.clean);
        for (int k = 0; k < 3; ++k) {
            const auto got = make_yarn_photo(c.strayed);
            // When the outcomes differ, one side holds an error, and the message prints that
            // side's text.
            ASSERT_EQ(got.has_value(), expected.has_value()) << (got ? expected.error().text() : got.error().text());
            if (got) {
                // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole photos
                // byte by byte.
                EXPECT_TRUE(*got == *expected) << "another photo";
            } else {
                EXPECT_EQ(got.error().text(), expected.error().text());
            }
        }
    }
}

// libvips collects its messages in one buffer for the whole process, so text from one failure
// could leak into the next. A PNG and a JPEG fail in turn here, and neither error may mention the
// other's decoder.
TEST(YarnPhoto, OnePicturesMessagesNeverAnswerForTheNext) {
    const Bytes missing_rows = make_png({.rows_stored = 8});
    const Bytes cut = without_last(jpeg_saved(64, 48, false), 40);
    auto first = make_yarn_photo(missing_rows);
    ASSERT_FALSE(first);
    auto second = make_yarn_photo(cut);
    ASSERT_FALSE(second);
    EXPECT_THAT(second.error().text(), ::testing::Not(::testing::HasSubstr("png")));
    EXPECT_THAT(first.error().text(), ::testing::Not(::testing::HasSubstr("Jpeg")));
    for (int k = 0; k < 20; ++k) {
        auto again = make_yarn_photo(missing_rows);
        ASSERT_FALSE(again) << "attempt " << k;
        // Leftover messages would make the text grow from call to call, so it must stay equal to
        // the first.
        EXPECT_EQ(again.error().text(), first.error().text()) << "attempt " << k;
    }
    // An intact picture must still be accepted after a long run of failures.
    EXPECT_TRUE(make_yarn_photo(make_png({})));
}

// On Linux `ru_maxrss` is in KiB. It is a high-water mark for the whole process and never falls,
// so only growth between two readings says anything.
long peak_rss_kib() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

TEST(YarnPhoto, RefusesFromTheHeaderWhatWouldDecodeToMoreThan512MiB) {
    // Start-up allocations happen here, before the first reading of the peak, so they aren't
    // charged to the refused pictures.
    ASSERT_TRUE(make_yarn_photo(uniform(8, 8, 3, false, Saved::Png, {1, 2, 3})));  // the library started
    struct Case { const char* name; Bytes picture; };
    // The first two are one row past the limit: 16384 x 8192 x 4 bytes is exactly 512 MiB, and row
    // 8193 adds 64 KiB. For 16-bit grey, 16384 x 16384 x 2 reaches the same limit, and the extra
    // row adds 32 KiB.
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
    // Read after the tables are built, so that making the test pictures doesn't count either.
    const long peak_before = peak_rss_kib();
    for (const auto& c : refused) {
        auto result = make_yarn_photo(c.picture);
        ASSERT_FALSE(result) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: the picture is ")) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::EndsWith("MiB allowed")) << c.name;
    }
    // Allows 32 MiB of growth, far less than one of these pictures would take if decoded. It has
    // to be checked before the loop below, whose pictures may raise the peak by much more.
    EXPECT_LT(peak_rss_kib() - peak_before, 32 * 1024) << "KiB more at the peak";
    for (const auto& c : decoded) {
        auto result = make_yarn_photo(c.picture);
        ASSERT_FALSE(result) << c.name;
        EXPECT_THAT(result.error().text(), ::testing::StartsWith("IO error: ")) << c.name;
        // These fail as well, but the wording must show that decoding was tried and the size check
        // let them through.
        EXPECT_THAT(result.error().text(), ::testing::Not(::testing::HasSubstr("MiB allowed"))) << c.name;
    }
    // 20000 x 20000 x 4 is 1,600,000,000 bytes, or 1525.9 MiB, which the message shows as 1526.
    auto text = make_yarn_photo(png_claiming(20000, 20000, 4, false));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(),
              "IO error: the picture is 20000x20000 pixels and would need 1526 MiB decoded, more than the 512 MiB "
              "allowed");
    // The coefficients alone take 13000 x 13000 x 3 x 2 bytes, about 967 MiB; the price in the
    // message is higher still.
    text = make_yarn_photo(jpeg_claiming(13000, 13000, true));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(),
              "IO error: the picture is a JPEG in several scans of 13000x13000 pixels and would need 1128 MiB to "
              "decode, more than the 512 MiB allowed");
}

// What the worker holds for a JPEG beside the work around its decode: its
// bytes, the segments its decoder keeps, and for a very wide one the rows
// held as it is decoded. A file at the photo file limit fits the budget.
TEST(YarnPhoto, PricesTheFileTheKeptSegmentsAndTheRowsOfAJpeg) {
    constexpr std::uint64_t MiB = 1 << 20;
    // Three frames that differ in what matters to the price: an ordinary photo with its colour
    // sampled at half size, and two very wide ones without subsampling, one of them just 100 rows
    // high.
    const decoder::JpegFrame photo{2000, 2000, false, {{2, 2}, {1, 1}, {1, 1}}, 3};
    const decoder::JpegFrame panorama{65000, 2000, false, {{1, 1}, {1, 1}, {1, 1}}, 3};
    const decoder::JpegFrame strip{65000, 100, false, {{1, 1}, {1, 1}, {1, 1}}, 3};
    decoder::JpegMarkerTally app1_80, app1_90;
    // The index is the number of the APP segment, so this tallies 80 MiB of APP1.
    app1_80.app_bytes[1] = 80 * MiB;
    app1_90.app_bytes[1] = 90 * MiB;
    struct Case { const char* what; std::uint64_t file; decoder::JpegFrame frame; decoder::JpegMarkerTally markers; int shrink; bool fits; };
    // A 200 MiB panorama fits while a 90 MiB photo full of APP1 segments doesn't, so kept segments
    // weigh more than plain file bytes. At 250 MiB the panorama is over the budget, yet it fits
    // when decoded at an eighth or when it is 100 rows high, so the rows held depend on both scale
    // and height.
    const Case cases[] = {
        {"a file at the photo file limit", image::kMaxPhotoFileBytes, photo, {}, 1, true},
        {"a byte past it", image::kMaxPhotoFileBytes + 1, photo, {}, 1, false},
        {"80 MiB of APP1 segments", 80 * MiB, photo, app1_80, 1, true},
        {"90 MiB of APP1 segments", 90 * MiB, photo, app1_90, 1, false},
        {"200 MiB, 65000 pixels wide", 200 * MiB, panorama, {}, 1, true},
        {"250 MiB, 65000 pixels wide", 250 * MiB, panorama, {}, 1, false},
        {"250 MiB, 65000 pixels wide decoded at an eighth", 250 * MiB, panorama, {}, 8, true},
        {"250 MiB, 65000 pixels wide and 100 high", 250 * MiB, strip, {}, 1, true},
    };
    for (const auto& c : cases) {
        // Prices from numbers alone, so files of hundreds of MiB can be checked without being
        // created.
        const Status priced = image::check_jpeg_decoding_memory(c.file, c.frame, c.markers, c.shrink);
        EXPECT_EQ(priced.has_value(), c.fits) << c.what;
        if (!priced) {
            EXPECT_THAT(priced.error().text(), ::testing::MatchesRegex("IO error: the picture is a JPEG of [0-9]+x[0-9]+ "
                                                                       "pixels and would need [0-9]+ MiB to decode, "
                                                                       "more than the 512 MiB allowed"))
                << c.what;
        }
    }
}

TEST(YarnPhoto, AJpegWhoseDataEndsBeforeItsSizeIsRefusedNotPaddedWithGrey) {
    // The data holds 16x16 pixels whatever the header claims. At three bytes a pixel, 13377 is the
    // largest square below 512 MiB: it takes 536,832,387 of 536,870,912 bytes, and 13378 would
    // exceed them. 801 is one pixel past the size at which scaling starts.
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
    // The slots start as failures, so one that its thread never filled would be noticed. The
    // vector has its final size before the threads start, which keeps the references to its
    // elements valid.
    std::vector<Result<Bytes>> results(6, fail(AppError::io("not run")));
    {
        // The inner scope joins the threads as it ends, so the results below are read after the
        // last write. Each thread writes to its own slot and only reads `png`, so no lock is
        // needed.
        std::vector<std::jthread> threads;
        for (auto& r : results) threads.emplace_back([&] { r = make_yarn_photo(png); });
    }
    for (const auto& r : results) {
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, *expected);
    }
}

// Linux keeps one directory per thread under /proc/self/task, and the count includes the calling
// thread.
std::size_t thread_count() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                   std::filesystem::directory_iterator()));
}

// Workers hand their buffers back just after the picture is answered; the
// wait is long only for a loaded machine, and ends as soon as they are back.
bool buffers_freed_soon() {
    // Waits at most 1000 x 10 ms, about ten seconds, and leaves the loop as soon as the tracked
    // memory is zero.
    for (int k = 0; k < 1000 && vips_tracked_get_mem() != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks again after the loop, which may have ended by running out of time, and also requires
    // that no tracked allocation is left.
    return vips_tracked_get_mem() == 0 && vips_tracked_get_allocs() == 0;
}

TEST(YarnPhoto, KeepsNoCacheNoBuffersAndABoundedNumberOfThreads) {
    // Taken before this test does any work. Workers left by earlier tests are part of the
    // baseline, so the check at the end measures growth.
    const std::size_t threads_before = thread_count();
    const Bytes png = make_picture(2400, 1800, 3, false, Saved::Png,
                                   [](int x, int y) { return Colour{double(x % 256), double(y % 256), 99}; });
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(make_yarn_photo(png));
        // Checked after each photo and not once at the end, so that a buffer kept from one photo
        // to the next shows at once.
        EXPECT_TRUE(buffers_freed_soon());
    }
    // With a maximum of 0, libvips keeps no finished operations, which could otherwise hold on to
    // pictures and their buffers.
    EXPECT_EQ(vips_cache_get_max(), 0);
    EXPECT_EQ(vips_cache_get_size(), 0);
    // Workers are reused from one photo to the next and exit when idle; a
    // photo never runs more than the bound and the encoder's writer.
    EXPECT_LE(thread_count(), threads_before + static_cast<std::size_t>(image::kMaxImageThreads) + 3);
}

}  // namespace
}  // namespace tf::test
