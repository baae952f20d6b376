// The JPEG marker reader on files built marker by marker, so that stray
// bytes can be put exactly where libjpeg's decoder would pass over them.
#include "decoder/jpeg_frame.hpp"

#include "support.hpp"

namespace tf::test {
namespace {

using decoder::read_jpeg_frame;
using decoder::tally_jpeg_markers;
using Bytes = std::vector<std::uint8_t>;

// Builds one marker segment. The two length bytes count themselves and the body but not the FF and
// the marker, so a 14-byte APP0 body gives a length of 16 and 18 bytes in the file. The casts keep
// 16 bits, so a body may hold at most 65533 bytes.
Bytes segment(std::uint8_t marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    Bytes s = {0xff, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

// A progressive 3000x2000 frame of three components, Y sampled 2x2, and
// two scans whose data holds a stuffed FF 00 and a restart marker.
struct Part {
    // What jpeg_with matches on. "scan data" stands twice in the list, so naming it would put
    // stray bytes before both.
    const char* name;
    Bytes bytes;
};
// The order is part of the contract: RefusesWhatTheDecoderRefuses takes SOF2 as [3] and the first
// SOS as [5], so a part added before them must move those indices. In the SOF2 body, height comes
// before width: 07 d0 is 2000 and 0b b8 is 3000.
std::vector<Part> progressive_parts() {
    const Bytes scan_data = {0x12, 0xff, 0x00, 0x34, 0xff, 0xd0, 0x56, 0x78};
    return {
        {"APP0", segment(0xe0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0})},
        {"APP1", segment(0xe1, Bytes(100, 'x'))},
        {"DQT", segment(0xdb, Bytes(65, 1))},
        {"SOF2", segment(0xc2, {8, 0x07, 0xd0, 0x0b, 0xb8, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1})},
        {"DHT", segment(0xc4, Bytes(30, 2))},
        {"SOS", segment(0xda, {1, 1, 0, 0, 0, 0})},
        {"scan data", scan_data},
        {"DHT after the first scan", segment(0xc4, Bytes(30, 3))},
        {"SOS of the second scan", segment(0xda, {2, 2, 0, 3, 0, 0, 0, 0})},
        {"scan data", scan_data},
        {"APP13 after the last scan", segment(0xed, Bytes(40, 'p'))},
        {"EOI", {0xff, 0xd9}},
    };
}

// SOI, then the parts, with `stray` put before each part named in `before`.
Bytes jpeg_with(const Bytes& stray, std::initializer_list<std::string_view> before) {
    // SOI is not a part and cannot be named in `before`; bytes right after it are asked for by
    // naming APP0.
    Bytes jpeg = {0xff, 0xd8};
    for (const Part& p : progressive_parts()) {
        // Compares whole texts, not pointers, so "DHT" does not also match "DHT after the first
        // scan". A name that matches no part is ignored without an error, and the file then comes
        // out with no stray bytes.
        if (std::find(before.begin(), before.end(), p.name) != before.end())
            jpeg.insert(jpeg.end(), stray.begin(), stray.end());
        jpeg.insert(jpeg.end(), p.bytes.begin(), p.bytes.end());
    }
    return jpeg;
}

TEST(JpegFrame, StrayBytesBeforeAMarkerArePassedOverAsTheDecoderPassesOverThem) {
    // The reading every case below is held against, which is why its absence ends the test.
    const auto clean = read_jpeg_frame(jpeg_with({}, {}));
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->width, 3000u);
    EXPECT_EQ(clean->height, 2000u);
    EXPECT_TRUE(clean->progressive);
    EXPECT_EQ(clean->components.size(), 3u);
    // One, though the frame has three: the first SOS body begins with a component count of 1, and
    // only the second scan carries 2.
    EXPECT_EQ(clean->first_scan_components, 1u);
    EXPECT_EQ(tally_jpeg_markers(jpeg_with({}, {})).stray_runs, 0u);

    struct Case {
        const char* what;
        Bytes stray;
        std::initializer_list<std::string_view> before;
        std::uint32_t warned;  // runs the decoder warns of
    };
    // Runs are counted, not bytes: four bytes in one place make 1, while a single 0x20 before each
    // of five parts makes 5. FF bytes directly before a marker are padding that the format allows,
    // so they make 0.
    const Case cases[] = {
        {"four bytes before the frame", {0, 1, 2, 3}, {"SOF2"}, 1},
        {"a stuffed FF 00 before the frame", {0xff, 0x00}, {"SOF2"}, 1},
        {"fill bytes before the frame", {0xff, 0xff, 0xff}, {"SOF2"}, 0},
        {"bytes right after SOI", {0xff, 0x00, 0x7f}, {"APP0"}, 1},
        {"bytes before every header segment", {0x20}, {"APP1", "DQT", "SOF2", "DHT", "SOS"}, 5},
        // After scan data they are the data's own: the decoder meets no marker there.
        {"bytes after the first scan's data", {0, 0, 0}, {"DHT after the first scan"}, 0},
        {"bytes between the second scan's tables and its header", {9, 9}, {"SOS of the second scan"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes jpeg = jpeg_with(c.stray, c.before);
        const auto frame = read_jpeg_frame(jpeg);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, clean->width);
        EXPECT_EQ(frame->height, clean->height);
        EXPECT_EQ(frame->progressive, clean->progressive);
        EXPECT_EQ(frame->components.size(), clean->components.size());
        EXPECT_EQ(frame->first_scan_components, clean->first_scan_components);
        EXPECT_EQ(decoder::coefficient_buffer_bytes(*frame), decoder::coefficient_buffer_bytes(*clean));
        EXPECT_EQ(tally_jpeg_markers(jpeg).stray_runs, c.warned);
        // Stray bytes beside an application segment must not be added to its size.
        EXPECT_EQ(tally_jpeg_markers(jpeg).app_bytes, tally_jpeg_markers(jpeg_with({}, {})).app_bytes);
        EXPECT_TRUE(decoder::is_whole_jpeg(jpeg));
        // Taken out, the runs the decoder warns of leave the file without them.
        Bytes dropped = jpeg;
        // The bytes are dropped in place and the new length is returned, so the resize is needed
        // to cut off what is left over at the end.
        dropped.resize(decoder::drop_stray_bytes(dropped));
        // With no run to warn of, the file must come back byte for byte, its fill bytes and the
        // zeros in its scan data included.
        EXPECT_EQ(dropped, c.warned > 0 ? jpeg_with({}, {}) : jpeg);
    }
}

TEST(JpegFrame, TalliesTheApplicationSegmentsOfTheWholeFile) {
    const Bytes jpeg = jpeg_with({0, 0}, {"SOF2"});
    const auto tally = tally_jpeg_markers(jpeg);
    // Sizes are those of whole segments, marker and length bytes included: bodies of 14, 100 and
    // 40 bytes count as 18, 104 and 44. The index is the low digit of the marker, so 0xed lands in
    // [13].
    EXPECT_EQ(tally.app_bytes[0], 18u);
    EXPECT_EQ(tally.app_bytes[1], 104u);
    EXPECT_EQ(tally.app_bytes[13], 44u) << "after the last scan too";
    EXPECT_EQ(tally.app_bytes[2] + tally.app_bytes[14] + tally.app_bytes[15], 0u);
    // Past the end marker nothing is read; a segment cut short ends the tally.
    Bytes after_end = jpeg;
    // A well-formed segment, so that only its place after EOI can keep it out of the tally.
    const Bytes app2 = segment(0xe2, Bytes(10, 0));
    after_end.insert(after_end.end(), app2.begin(), app2.end());
    EXPECT_EQ(tally_jpeg_markers(after_end).app_bytes[2], 0u);
    // SOI takes 2 bytes and APP0 18, so 50 of APP1's 104 bytes remain. APP0 is still counted in
    // full, while the cut APP1 adds nothing, not even the part that is there.
    Bytes cut(jpeg.begin(), jpeg.begin() + 2 + 18 + 50);  // inside APP1
    EXPECT_EQ(tally_jpeg_markers(cut).app_bytes[0], 18u);
    EXPECT_EQ(tally_jpeg_markers(cut).app_bytes[1], 0u);
    EXPECT_FALSE(read_jpeg_frame(cut));
    EXPECT_EQ(tally_jpeg_markers(Bytes{'n', 'o', 't', 'a', 'j', 'p', 'e', 'g'}).app_bytes[1], 0u);
}

TEST(JpegFrame, RefusesWhatTheDecoderRefuses) {
    struct Case {
        const char* what;
        Bytes jpeg;
    };
    Bytes second_frame = jpeg_with({}, {});
    const Bytes sof = progressive_parts()[3].bytes;
    // Offset 2 is just behind SOI. The file keeps its own SOF2 further on, so the reader meets the
    // same valid frame header twice.
    second_frame.insert(second_frame.begin() + 2, sof.begin(), sof.end());
    const Case cases[] = {
        {"no SOI", Bytes{0x00, 0xff, 0xd8, 0xff, 0xe0}},
        {"SOI twice", [] {
             Bytes j = jpeg_with({}, {});
             j.insert(j.begin() + 2, {0xff, 0xd8});
             return j;
         }()},
        {"EOI before the scan", [] {
             Bytes j = jpeg_with({}, {});
             j.insert(j.begin() + 2, {0xff, 0xd9});
             return j;
         }()},
        {"two frames", second_frame},
        {"only stray bytes after SOI", Bytes{0xff, 0xd8, 1, 2, 3, 4, 0xff, 0x00, 5}},
        {"a scan before any frame", [] {
             Bytes j = {0xff, 0xd8};
             // The header of the first scan, put straight after SOI, so no SOF comes before it.
             const Bytes sos = progressive_parts()[5].bytes;
             j.insert(j.end(), sos.begin(), sos.end());
             return j;
         }()},
    };
    for (const Case& c : cases) EXPECT_FALSE(read_jpeg_frame(c.jpeg)) << c.what;
}

}  // namespace
}  // namespace tf::test
