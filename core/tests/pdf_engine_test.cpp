/*
 * Checks the road from a PDF file and a scale to an RGB page image. The size arithmetic and its
 * limits are tested first as plain functions. Then real files, written afresh for each fixture
 * test, go through page counting and through the engine, where a session opens a descriptor as a
 * document, the document gives a page, and the page renders at a size worked out from its own
 * width and height in points. Engine sessions exclude one another across threads, so a session has
 * to end before another can get anywhere.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>

#include <fcntl.h>

#include "decoder/requests.hpp"
#include "pdf/engine.hpp"
#include "pdf/render_size.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
using pdf::PixelSize;

// The bucket is ten times the scale with the fraction dropped, so 1.29 gives 12. The product has
// to be rounded to float first: 1.4f is really 1.39999998, and ten times that in double would be
// cut to 13, while in float it rounds to 14. Negative and NaN scales give 0, and products too
// large for 32 bits stop at 4294967295. The last case is just below that edge: its product,
// 4294967040, still fits.
TEST(RenderSize, ScaleBucketsInSinglePrecision) {
    struct Case { float scale; std::uint32_t bucket; };
    const Case cases[] = {
        {1.0f, 10}, {1.4f, 14}, {0.7f, 7}, {1.2f, 12}, {1.25f, 12}, {1.29f, 12}, {1.3f, 13}, {1.5f, 15},
        {0.05f, 0}, {0.0f, 0}, {-1.0f, 0}, {std::nanf(""), 0},
        {std::numeric_limits<float>::infinity(), 4294967295u}, {1e30f, 4294967295u},
        {429496704.0f, 4294967040u},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf::scale_bucket(c.scale), c.bucket) << c.scale;
}

TEST(RenderSize, PixelSizesFollowTheWidthAndKeepTheProportions) {
    struct Case { float w, h, scale; PixelSize size; };
    const Case cases[] = {
        {612, 792, 1.0f, {816, 1056}},       // US Letter
        {612, 792, 1.5f, {1224, 1584}},
        {595.28f, 841.89f, 1.0f, {793, 1122}},  // A4
        {792, 612, 1.0f, {1056, 816}},       // Letter turned a quarter
        {612, 792, 0.001f, {0, 0}},
        // A scale past every size saturates; taken as a signed size it is -1.
        {612, 792, 1e30f, {-1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf::render_size(c.w, c.h, c.scale), c.size) << c.w << "x" << c.h << " at " << c.scale;
}

TEST(RenderSize, RefusesBadScalesAndSizesPastTheLimits) {
    for (float scale : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        // The check's own error carries no prefix by itself in this test; wrapping it in AppError
        // gives the text that is compared.
        auto r = pdf::check_render_scale(scale);
        ASSERT_FALSE(r) << scale;
        EXPECT_EQ(AppError(r.error()).text(), "Not found: render: the scale must be a finite number above 0");
    }
    EXPECT_TRUE(pdf::check_render_scale(0.01f));

    // A null text means the size is accepted. The side and area limits are tested apart: 32768x1
    // breaks only the side limit, while 16385x16384 has permitted sides but is 16384 pixels over
    // the area. 32767x8192 has the longest permitted side and stays 8192 pixels under the area
    // limit.
    struct Case { PixelSize size; const char* text; };
    const Case cases[] = {
        {{816, 1056}, nullptr},
        {{16384, 16384}, nullptr},  // exactly 2^28 pixels
        {{32767, 8192}, nullptr},
        {{0, 1056}, "Not found: render: no page can be drawn at 0x1056 pixels"},
        {{-1, -1}, "Not found: render: no page can be drawn at -1x-1 pixels"},
        {{32768, 1}, "Not found: render: 32768x1 pixels is more than the limit of 32767 pixels a side and 268435456 pixels in all"},
        {{16385, 16384}, "Not found: render: 16385x16384 pixels is more than the limit of 32767 pixels a side and 268435456 pixels in all"},
    };
    for (const auto& c : cases) {
        auto r = pdf::check_render_size(c.size);
        if (!c.text) {
            EXPECT_TRUE(r) << c.size.width << "x" << c.size.height;
        } else {
            ASSERT_FALSE(r) << c.size.width << "x" << c.size.height;
            EXPECT_EQ(AppError(r.error()).text(), c.text);
        }
    }
}

// The paths are built from dir, so dir must stay declared before them. Each test gets its own
// fixture object, and so its own directory and files.
class PdfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_letter_pages(letter);
        spit(rotated, rotated_page_pdf());
        spit(a4, a4_annotated_pdf());
        spit(encrypted, encrypted_pdf());
        spit(damaged, damaged_pdf());
        write_png(png);
    }
    TempDir dir;
    const Path letter = dir / "letter.pdf";
    const Path rotated = dir / "rotated.pdf";
    const Path a4 = dir / "a4.pdf";
    const Path encrypted = dir / "locked.pdf";
    const Path damaged = dir / "damaged.pdf";
    const Path png = dir / "chart.png";
};

TEST_F(PdfFiles, PageCountsAndWhyAFileCannotBeLoaded) {
    // With a null text the count is compared; otherwise the count is ignored and the error text
    // is.
    struct Case { Path file; std::uint16_t count; const char* text; };
    const Case cases[] = {
        {letter, 3, nullptr},
        {a4, 1, nullptr},
        {rotated, 1, nullptr},
        {damaged, 0, "Not found: pdf load: not a PDF file or damaged"},
        {png, 0, "Not found: pdf load: not a PDF file or damaged"},
        {encrypted, 0, "Not found: pdf load: the document needs a password"},
        {dir / "gone.pdf", 0, "Not found: pdf load: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto r = decoder::count_pages(DiskStorage(), c.file).wait();
        if (!c.text) {
            ASSERT_TRUE(r) << c.file << ": " << r.error().text();
            EXPECT_EQ(*r, c.count) << c.file;
        } else {
            ASSERT_FALSE(r) << c.file;
            EXPECT_EQ(r.error().text(), c.text) << c.file;
        }
    }
    // Loading never writes the file.
    EXPECT_EQ(slurp(damaged), damaged_pdf());
}

using Rgb = std::array<int, 3>;
Fd open_file(const Path& p) { return Fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }

// Rows follow one another without padding, three bytes a pixel. In an 816 wide image (144, 144)
// starts at byte (144 x 816 + 144) x 3 = 352944. Nothing is checked here, so x and y must lie
// inside the image.
Rgb pixel(const pdf::RgbImage& img, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * img.width + x) * 3;
    return {img.rgb[at], img.rgb[at + 1], img.rgb[at + 2]};
}
constexpr Rgb white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};

TEST_F(PdfFiles, RendersThePageOnWhiteAtExactlyTheComputedSize) {
    struct Sample { int x, y; Rgb colour; };
    struct Case { Path file; std::uint32_t page; float scale; PixelSize size; std::vector<Sample> samples; };
    const Case cases[] = {
        // The square covers 72..144 points: 96..192 pixels at scale 1, 144..288 at 1.5.
        {letter, 0, 1.0f, {816, 1056}, {{144, 144, red}, {4, 4, white}, {811, 1051, white}, {200, 144, white}}},
        {letter, 1, 1.0f, {816, 1056}, {{144, 144, green}, {4, 4, white}}},
        {letter, 2, 1.5f, {1224, 1584}, {{216, 216, blue}, {1219, 1579, white}, {300, 216, white}}},
        // The annotation's middle, 150 points in, is 200 pixels from the left
        // and (841.89 - 150) x 793 / 595.28 = 922 pixels from the top.
        {a4, 0, 1.0f, {793, 1122}, {{200, 922, blue}, {4, 4, white}}},
        // Turned a quarter clockwise, the unturned bottom-left corner is at the top left.
        {rotated, 0, 1.0f, {1056, 816}, {{48, 48, red}, {48, 768, white}, {1008, 48, white}, {1008, 768, white}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " page " + std::to_string(c.page));
        // Declared in this order, the page is destroyed before its document and the document
        // before the session.
        pdf::EngineSession session;
        auto doc = session.open(open_file(c.file));
        ASSERT_TRUE(doc) << doc.error().why;
        auto page = doc->page(c.page);
        ASSERT_TRUE(page) << page.error().why;
        const PixelSize size = pdf::render_size(page->width_pt(), page->height_pt(), c.scale);
        ASSERT_EQ(size, c.size);
        auto img = page->render(size);
        ASSERT_TRUE(img) << img.error().why;
        // The dimensions and the buffer length are asserted before sampling, because pixel()
        // indexes the buffer unchecked.
        ASSERT_EQ(img->width, c.size.width);
        ASSERT_EQ(img->height, c.size.height);
        ASSERT_EQ(img->rgb.size(), std::size_t(c.size.width) * c.size.height * 3);
        for (const auto& s : c.samples) EXPECT_EQ(pixel(*img, s.x, s.y), s.colour) << "at " << s.x << "," << s.y;
    }
}

// What poppler only reports it works around, and the page is drawn as
// other renderers draw it.
TEST_F(PdfFiles, WhatPopplerOnlyReportedIsDrawnAsOtherRenderersDrawIt) {
    const Path file = dir / "page.pdf";
    // Each call overwrites the same file and ends its session on return, so the next call can open
    // one. The image is read after that, so it must not depend on the session. EXPECT is used
    // because ASSERT returns without a value, which a lambda returning an image cannot do.
    auto render = [&](const std::string& pdf) {
        spit(file, pdf);
        pdf::EngineSession session;
        auto doc = session.open(open_file(file));
        EXPECT_TRUE(doc) << doc.error().why;
        auto page = doc->page(0);
        EXPECT_TRUE(page) << page.error().why;
        return page->render(pdf::render_size(page->width_pt(), page->height_pt(), 1.0f));
    };
    for (const ReportedPage& c : pages_with_reported_errors()) {
        SCOPED_TRACE(c.what);
        auto img = render(c.pdf);
        ASSERT_TRUE(img) << img.error().why;
        EXPECT_TRUE(std::ranges::all_of(img->rgb, [](std::uint8_t v) { return v == 255; })) << "a white page";
    }
    // The shading's error beside a red square: the square is drawn.
    auto shaded = render(sampled_shading_pdf(12000, "1 0 0 rg 72 648 72 72 re f"));
    ASSERT_TRUE(shaded) << shaded.error().why;
    // On a page 792 points high, a square from 648 to 720 points up lies 72 to 144 points from the
    // top, 96 to 192 pixels, with 144 in its middle.
    EXPECT_EQ(pixel(*shaded, 144, 144), red);

    // A band 8 points high across the page, 384..392 points from the top
    // (512..522 pixels), drawn grey where cairo can make the image's surface.
    // Where it cannot, the page is refused: the hostile tests hand that page
    // to a worker (poppler leaves a little of cairo's behind on that road,
    // which the worker, ended after such a page, takes with it).
    auto drawn = render(wide_image_pdf(4000, 400, false));
    ASSERT_TRUE(drawn) << drawn.error().why;
    EXPECT_EQ(pixel(*drawn, 400, 517), (Rgb{64, 64, 64}));
}

TEST_F(PdfFiles, PagesPastTheCountAreOutOfRange) {
    pdf::EngineSession session;
    auto doc = session.open(open_file(letter));
    ASSERT_TRUE(doc);
    // Pages count from 0, so 3 is the first one past a three-page document. 4000000000 does not
    // fit a signed 32-bit integer and would turn negative in one, yet must be refused in the same
    // way.
    for (std::uint32_t page : {3u, 4000000000u}) {
        auto p = doc->page(page);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().kind, pdf::EngineError::Kind::Page);
        EXPECT_EQ(p.error().why, "page out of range");
    }
}

TEST_F(PdfFiles, EngineSessionsTakeTurns) {
    auto count = [&] {
        pdf::EngineSession session;
        auto doc = session.open(open_file(letter));
        return doc ? doc->page_count() : std::uint16_t{0};
    };
    // Declared before held so that it is destroyed after it. The future of std::async waits for
    // its task when destroyed, and the task waits for the held session; the other way round,
    // leaving the test early would hang.
    std::future<std::uint16_t> counting;
    std::optional<pdf::EngineSession> held;
    held.emplace();
    // The async policy forces a second thread. A deferred task would not start until get(), and
    // wait_for would report deferred instead of timeout.
    counting = std::async(std::launch::async, count);
    EXPECT_EQ(counting.wait_for(300ms), std::future_status::timeout) << "a page count ran beside an open session";
    // The held session must end before get(), which would otherwise wait forever. The count of 3
    // then shows that the waiting thread went on normally.
    held.reset();
    EXPECT_EQ(counting.get(), 3);
}

}  // namespace
}  // namespace tf::test
