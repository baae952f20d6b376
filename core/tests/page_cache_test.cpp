/*
 * Checks the JPEG encoding of rendered PDF pages and the cache that pdf::page_data_url keeps of
 * them. The encoder's output is parsed segment by segment and held against tables worked out here
 * from the standard ones. The cache tests ask for a page at a scale, wait for the answer, and
 * compare it with the file left in the cache folder. That file is named by the page and a bucket,
 * the scale in tenths, so near scales share one file.
 */
#include <signal.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <chrono>
#include <future>
#include <limits>
#include <map>
#include <optional>

#include "base64.hpp"
#include "paths.hpp"
#include "pdf/page_cache.hpp"
#include "pdf/page_jpeg.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The standard tables of the JPEG standard's annex K, in natural order.
constexpr int luminance_table[64] = {
    16, 11, 10, 16, 24, 40, 51, 61,     12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,     14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,   24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int chrominance_table[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// A table's entries are stored in zig-zag order; entry k sits at natural_order[k].
constexpr int natural_order[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Scales a table as libjpeg does for quality 75: the factor is 200 - 2 * 75 = 50 percent, and the
// + 50 rounds, so 16 becomes 850 / 100 = 8 and 99 becomes 50. The largest entry, 121, comes to 61,
// so the 8-bit limit of 255 needs no clamp.
std::vector<int> quality75(const int (&table)[64]) {
    std::vector<int> zigzag(64);
    for (int k = 0; k < 64; ++k) zigzag[k] = std::max(1, (table[natural_order[k]] * 50 + 50) / 100);
    return zigzag;
}

struct JpegHeader {
    bool jfif = false;
    std::vector<int> frame_markers;               // every SOFn seen
    int precision = 0, width = 0, height = 0;
    std::vector<std::array<int, 3>> components;   // id, sampling (h << 4 | v), table
    std::map<int, std::vector<int>> quant;        // table id -> 64 entries (8-bit only)
    std::map<int, std::vector<int>> huffman_counts;  // class << 4 | id -> 16 code counts
};

// Reads the marker segments up to the start of the scan.
JpegHeader read_header(const std::string& jpeg) {
    JpegHeader h;
    // at() throws on a file that ends too soon, and the cast through unsigned char keeps bytes
    // from 0x80 up from turning negative.
    auto u8 = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(jpeg.at(k))); };
    auto u16 = [&](std::size_t k) { return u8(k) << 8 | u8(k + 1); };
    EXPECT_EQ(u16(0), 0xFFD8);
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        const int marker = u16(at);
        const std::size_t len = static_cast<std::size_t>(u16(at + 2));
        // The length counts its own two bytes but not the marker's: a segment of length 16 at byte
        // 2 has its body at 6 and ends at 20.
        const std::size_t body = at + 4, end = at + 2 + len;
        if (marker == 0xFFE0) h.jfif = jpeg.compare(body, 5, std::string("JFIF\0", 5)) == 0;
        // One segment may hold several tables, each a byte of precision and id followed by 64
        // entries, 65 bytes in all.
        if (marker == 0xFFDB)
            for (std::size_t k = body; k < end; k += 65) {
                EXPECT_EQ(u8(k) >> 4, 0) << "16-bit table";
                for (int i = 0; i < 64; ++i) h.quant[u8(k) & 15].push_back(u8(k + 1 + i));
            }
        // A table is one byte of class and id, 16 counts, and as many symbols as the counts add up
        // to: with 12 symbols the next table starts 29 bytes on.
        if (marker == 0xFFC4)
            for (std::size_t k = body; k < end;) {
                std::vector<int> counts;
                int total = 0;
                for (int i = 0; i < 16; ++i) total += counts.emplace_back(u8(k + 1 + i));
                h.huffman_counts[u8(k)] = counts;
                k += 17 + total;
            }
        // C4, C8 and CC lie within the range of the frame markers but stand for other things:
        // Huffman tables, a reserved code and arithmetic coding conditions.
        if (marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC) {
            h.frame_markers.push_back(marker);
            h.precision = u8(body);
            h.height = u16(body + 1);
            h.width = u16(body + 3);
            for (int c = 0; c < u8(body + 5); ++c)
                h.components.push_back({u8(body + 6 + 3 * c), u8(body + 7 + 3 * c), u8(body + 8 + 3 * c)});
        }
        // Entropy-coded data follows the scan header and has no length to step over, so the walk
        // must stop here.
        if (marker == 0xFFDA) break;
        at = end;
    }
    return h;
}

TEST(PageJpeg, BaselineJfifFullChromaStandardTablesAtQuality75) {
    pdf::RgbImage img{20, 10, {}};
    for (int k = 0; k < 20 * 10; ++k) img.rgb.insert(img.rgb.end(), {std::uint8_t(k), std::uint8_t(255 - k), 128});
    auto jpeg = pdf::encode_page_jpeg(img);
    ASSERT_TRUE(jpeg) << jpeg.error().text();
    const JpegHeader h = read_header(*jpeg);
    EXPECT_TRUE(h.jfif);
    EXPECT_EQ(h.frame_markers, std::vector<int>{0xFFC0});  // baseline, nothing progressive
    EXPECT_EQ(h.precision, 8);
    EXPECT_EQ(h.width, 20);
    EXPECT_EQ(h.height, 10);
    // Sampling 0x11 is 1 x 1 for all three components, so colour keeps its full resolution; the
    // two colour components share table 1.
    const std::vector<std::array<int, 3>> components = {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 1}};
    EXPECT_EQ(h.components, components);
    EXPECT_EQ(h.quant.at(0), quality75(luminance_table));
    EXPECT_EQ(h.quant.at(1), quality75(chrominance_table));
    // The standard Huffman tables. An encoder that fitted its codes to the picture would give
    // other counts.
    const std::map<int, std::vector<int>> standard_counts = {
        {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}},
        {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}},
    };
    EXPECT_EQ(h.huffman_counts, standard_counts);
}

std::pair<int, int> jpeg_size(const std::string& jpeg) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    const int rc = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &w, &h,
                                       &sub, &space);
    tjDestroy(tj);
    EXPECT_EQ(rc, 0);
    return {w, h};
}

class PageCache : public ::testing::Test {
protected:
    void SetUp() override { write_letter_pages(pdf_file); }
    Path cached(std::uint32_t page, std::uint32_t bucket) const { return paths::page_cache_file(cache, page, bucket); }
    std::string url_of(const Path& file) const { return data_url("image/jpeg", slurp(file)); }

    TempDir dir;
    const DiskStorage disk;
    const Path pdf_file = dir / "chart.pdf";
    const Path cache = dir / "_cache";
};

TEST_F(PageCache, PagesAreStoredByPageAndBucketAndAnsweredFromTheCache) {
    EXPECT_EQ(cached(12, 15), cache / "p12-s15.jpg");

    auto first = pdf::page_data_url(disk, pdf_file, cache, 0, 1.0f).wait();
    ASSERT_TRUE(first) << first.error().text();
    ASSERT_TRUE(fs::exists(cached(0, 10)));
    EXPECT_TRUE(first->text().starts_with("data:image/jpeg;base64,"));
    EXPECT_EQ(first->text(), url_of(cached(0, 10)));
    // A letter page is 612 x 792 points, drawn at 96 pixels an inch for scale 1: 612 * 96 / 72 =
    // 816 and 792 * 96 / 72 = 1056.
    EXPECT_EQ(jpeg_size(slurp(cached(0, 10))), std::make_pair(816, 1056));

    // Within a bucket the first rendering wins: 1.25 answers what 1.2 stored.
    auto at12 = pdf::page_data_url(disk, pdf_file, cache, 2, 1.2f).wait();
    auto at125 = pdf::page_data_url(disk, pdf_file, cache, 2, 1.25f).wait();
    ASSERT_TRUE(at12 && at125);
    EXPECT_EQ(at125->text(), at12->text());
    // 816 * 1.2 = 979.2 and 1056 * 1.2 = 1267.2, with the fractions cut. A rendering at 1.25 would
    // have been 1020 x 1320.
    EXPECT_EQ(jpeg_size(slurp(cached(2, 12))), std::make_pair(979, 1267));
    ASSERT_TRUE(pdf::page_data_url(disk, pdf_file, cache, 2, 1.3f).wait());
    EXPECT_EQ(jpeg_size(slurp(cached(2, 13))), std::make_pair(1060, 1372));

    // A hit needs neither the document nor the engine.
    fs::remove(pdf_file);
    auto again = pdf::page_data_url(disk, pdf_file, cache, 0, 1.0f).wait();
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->text(), first->text());
    EXPECT_EQ(fs::directory_iterator(cache)->path().extension(), ".jpg");  // no temporary file left
}

TEST_F(PageCache, FailuresLeaveNoCacheFile) {
    spit(dir / "damaged.pdf", damaged_pdf());
    spit(dir / "locked.pdf", encrypted_pdf());
    write_png(dir / "photo.png");
    // Each side, 19200 pixels, is within the limit of 32767; it is the product, 368640000, that
    // goes over 268435456.
    spit(dir / "huge.pdf", one_page_pdf("0 0 14400 14400", "", "0 0 0 rg 0 0 72 72 re f"));
    struct Case { Path pdf; std::uint32_t page; float scale; const char* text; };
    const Case cases[] = {
        {dir / "photo.png", 0, 1.0f, "Not found: pdf: not a PDF file or damaged"},
        {dir / "damaged.pdf", 0, 1.0f, "Not found: pdf: not a PDF file or damaged"},
        {dir / "locked.pdf", 0, 1.0f, "Not found: pdf: the document needs a password"},
        {dir / "gone.pdf", 0, 1.0f, "Not found: pdf: No such file or directory (os error 2)"},
        {pdf_file, 3, 1.0f, "Not found: page 3: page out of range"},
        {pdf_file, 4000000000u, 1.0f, "Not found: page 4000000000: page out of range"},
        {pdf_file, 0, 0.001f, "Not found: render: no page can be drawn at 0x0 pixels"},
        {pdf_file, 0, 1e30f, "Not found: render: no page can be drawn at -1x-1 pixels"},
        // 200 inches a side is 19200 x 19200 pixels at scale 1: refused before any bitmap exists.
        {dir / "huge.pdf", 0, 1.0f,
         "Not found: render: 19200x19200 pixels is more than the limit of 32767 pixels a side and 268435456 pixels in all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf.filename().string() + " page " + std::to_string(c.page));
        TempDir cache_parent;
        const Path case_cache = cache_parent / "_cache";
        auto r = pdf::page_data_url(disk, c.pdf, case_cache, c.page, c.scale).wait();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), c.text);
        // The folder is made even when nothing can be drawn, but neither a page nor a temporary
        // stays in it.
        EXPECT_TRUE(fs::is_directory(case_cache));
        EXPECT_TRUE(fs::is_empty(case_cache));
    }
}

// The scale has to be checked before the cache is looked up: 0 falls in bucket 0, which holds a
// page here, and would be answered as a hit. For negative, infinite or NaN values the conversion
// to an unsigned bucket is undefined in C++.
TEST_F(PageCache, ABadScaleIsRefusedEvenWhereItsBucketHoldsAPage) {
    ASSERT_TRUE(pdf::page_data_url(disk, pdf_file, cache, 0, 0.05f).wait());  // 40 x 52 pixels in bucket 0
    ASSERT_TRUE(fs::exists(cached(0, 0)));
    for (float scale : {0.0f, -1.0f, std::nanf(""), -std::numeric_limits<float>::infinity()}) {
        auto r = pdf::page_data_url(disk, pdf_file, cache, 0, scale).wait();
        ASSERT_FALSE(r) << scale;
        EXPECT_EQ(r.error().text(), "Not found: render: the scale must be a finite number above 0");
    }
}

TEST_F(PageCache, AFailedStoreLeavesNothingUnderTheCacheNameAndTheNextCallRendersAgain) {
    // A file size limit far below a page's JPEG makes the store fail as a full
    // disk or a quota would (the limit binds root too); the process then
    // gets an error instead of the signal.
    {
        struct sigaction ignore {}, before {};
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG, the
        // error 27 expected below.
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
        rlimit limit{}, saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        limit = saved;
        // Only the soft limit is lowered: a process may raise it again up to the hard limit
        // without privileges, which the restore needs.
        limit.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto r = pdf::page_data_url(disk, pdf_file, cache, 1, 1.0f).wait();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &before, nullptr);
        // Asserted only once both settings are back: a failed ASSERT leaves the test, and the
        // 64-byte limit would then stay on for later tests in this process.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "IO error: File too large (os error 27)");
    }
    EXPECT_FALSE(fs::exists(cached(1, 10)));
    EXPECT_TRUE(fs::is_empty(cache)) << "the failed store's temporary file is gone too";

    auto again = pdf::page_data_url(disk, pdf_file, cache, 1, 1.0f).wait();
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->text(), url_of(cached(1, 10)));
}

// The worker draws text in the fonts the system has, though it may open no
// file once it runs: its fonts are found and loaded before.
TEST_F(PageCache, TextInAStandardFontTheFileDoesNotEmbedIsDrawn) {
    // The last two objects are the fonts that F1 and F2 refer to. Neither carries a font file, so
    // the letters must come from outside the document.
    const std::string text_pdf = one_page_pdf(
        "0 0 612 792", "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >>",
        "BT /F1 200 Tf 50 500 Td (HI) Tj ET BT /F2 200 Tf 50 200 Td (HI) Tj ET",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPS-BoldItalicMT >>"});
    spit(dir / "text.pdf", text_pdf);
    auto url = pdf::page_data_url(disk, dir / "text.pdf", cache, 0, 1.0f).wait();
    ASSERT_TRUE(url) << url.error().text();
    tjhandle tj = tjInitDecompress();
    const std::string jpeg = slurp(cached(0, 10));
    std::vector<unsigned char> rgb(816 * 1056 * 3);
    ASSERT_EQ(tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgb.data(), 816, 0,
                            1056, TJPF_RGB, 0),
              0);
    tjDestroy(tj);
    // Dark pixels where each line of letters stands (from 200 points to
    // 340 and from 500 to 640 above the bottom, the letters 50 points in).
    auto dark_in = [&](int top, int bottom) {
        // Red alone is enough, since the text is in PDF's default colour, black.
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 60; x < 400; ++x) dark += rgb[(static_cast<std::size_t>(y) * 816 + x) * 3] < 64;
        return dark;
    };
    // PDF measures up from the bottom and the picture down from the top, at 4/3 pixels a point:
    // 640 points are 853 pixels, so the band starts at row 1056 - 853 = 203 and ends before row
    // 1056 - 666 = 390. Without the letters, a white page would count 0 of the band's 63580
    // pixels.
    EXPECT_GT(dark_in(1056 - 640 * 4 / 3, 1056 - 500 * 4 / 3), 5000) << "Helvetica-Bold";
    EXPECT_GT(dark_in(1056 - 340 * 4 / 3, 1056 - 200 * 4 / 3), 5000) << "Times, bold italic";
}

TEST_F(PageCache, RenderingsThatMissTogetherAllAnswerWholePages) {
    // Renderings that miss at the same moment, the same file among them, all
    // answer whole pages.
    std::vector<std::future<Result<DataUrl>>> misses;
    // std::launch::async gives each call its own thread; by default a call could be put off until
    // get() and they would run one by one. page is captured by value because the loop variable may
    // be gone when the thread reads it.
    for (std::uint32_t page : {2u, 2u, 1u, 0u})
        misses.push_back(std::async(std::launch::async, [&, page] { return pdf::page_data_url(disk, pdf_file, cache, page, 1.5f).wait(); }));
    for (std::size_t k = 0; k < misses.size(); ++k) {
        auto r = misses[k].get();
        ASSERT_TRUE(r) << r.error().text();
        const std::uint32_t page = k < 2 ? 2 : k == 2 ? 1 : 0;
        EXPECT_EQ(r->text(), url_of(cached(page, 15)));
        EXPECT_EQ(jpeg_size(slurp(cached(page, 15))), std::make_pair(1224, 1584));
    }
}

}  // namespace
}  // namespace tf::test
