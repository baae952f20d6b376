/*
 * Follows the interface's files from a folder into the program and back: the embedder packs them
 * as Brotli streams, AssetSet finds them by key and brotli_decompress unpacks them. Some tests
 * compare the table embedded in this binary with the folder it was made from. Others use streams
 * packed here, or run the embedder as a separate process on a temporary folder and search the
 * source text it writes.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "asset_table.hpp"

namespace tf::host {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream-buffer iterators take the bytes as they are, white space included. A file that cannot
    // be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, HoldEveryFileOfTheBuiltInterfaceExactly) {
    const fs::path dist = TALLYFOLD_EMBEDDED_DIST;
    AssetSet set = AssetSet::embedded();
    std::set<std::string> keys;
    for (const EmbeddedAsset& a : set.entries()) {
        ASSERT_TRUE(a.key.starts_with("/")) << a.key;
        keys.insert(std::string(a.key));
        auto bytes = set.get(a.key);
        ASSERT_TRUE(bytes) << a.key;
        // The leading slash has to go: joined to a path that starts with one, dist would be
        // dropped and the file sought from the root.
        EXPECT_EQ(*bytes, read_file(dist / a.key.substr(1))) << a.key;
        // A stream may be a little longer than a file that does not compress, but by less than 16
        // bytes: a 10-byte file allows at most 25.
        EXPECT_LT(a.brotli.size(), bytes->size() + 16) << a.key;
    }
    // The loop above went from keys to files; this one goes from files to keys. With equal counts
    // as well, the table neither lacks a file nor holds an extra one.
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dist))
        if (e.is_regular_file()) {
            ++files;
            EXPECT_TRUE(keys.contains("/" + fs::relative(e.path(), dist).generic_string())) << e.path();
        }
    EXPECT_EQ(files, keys.size());
    EXPECT_TRUE(keys.contains("/index.html"));
}

TEST(EmbeddedAssets, UnknownKeysAndDamagedStreamsGiveNothing) {
    AssetSet set = AssetSet::embedded();
    EXPECT_FALSE(set.get("/nope.js"));
    EXPECT_FALSE(set.get("index.html"));  // keys carry the leading slash
    EXPECT_FALSE(set.get(""));
    const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37, 0x42};
    EXPECT_FALSE(brotli_decompress(junk));
    const EmbeddedAsset& first = set.entries().front();
    // A stream without its end must fail as a whole, not return the part that could be unpacked.
    EXPECT_FALSE(brotli_decompress(first.brotli.first(first.brotli.size() / 2)));  // cut short
}

std::string brotli(const std::string& data) {
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
    // In and out: the room in the buffer before the call, the length of the stream after it, to
    // which out is then cut.
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const uint8_t*>(data.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// Whatever the ratio of a file to its stream, from nothing to a thousand to
// one, it comes back whole; bytes after the end of a stream spoil it.
TEST(EmbeddedAssets, StreamsOfAnyRatioComeBackWhole) {
    std::string noise(100000, '\0');
    // Computed bytes rather than random ones, so that a failure repeats on the next run.
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<char>((k * 2654435761u) >> 13);
    // The run of a's is 1,048,576 bytes from a very small stream, so an output buffer sized by a
    // guess from the input has to grow. The last sample changes its ratio midway, from zeros to
    // noise.
    const std::string samples[] = {"", "x", noise, std::string(1 << 20, 'a'), std::string(5000, '\0') + noise};
    for (const std::string& file : samples) {
        const std::string packed = brotli(file);
        const auto bytes = std::span(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
        auto back = brotli_decompress(bytes);
        ASSERT_TRUE(back) << file.size();
        EXPECT_EQ(*back, file) << file.size();
        const std::string trailing = packed + "?";
        EXPECT_FALSE(brotli_decompress(std::span(reinterpret_cast<const unsigned char*>(trailing.data()), trailing.size())))
            << file.size();
    }
}

// Browsers refuse a module script that is not served with a JavaScript type, so .mjs matters as
// much as .js. The other cases show that the extension's case is ignored (.SVG) and that a dot in
// a folder's name is no extension (/a.b/README).
TEST(MimeTypes, ModulesAreJavaScript) {
    struct Case {
        std::string_view path, type;
    };
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-CwGk9P3n.js", "text/javascript"},
        {"/assets/pdf.worker.min-yatZIOMy.mjs", "text/javascript"},
        {"/assets/index-B284dz3l.css", "text/css"},
        {"/favicon.SVG", "image/svg+xml"},
        {"/assets/font.woff2", "font/woff2"},
        {"/a.b/README", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}

// The embedder run on a folder of its own, read back through the same code
// the program uses.
TEST(Embedder, WritesASortedTableOfCompleteBrotliStreams) {
    // The process id keeps test runs at the same time apart; a folder left by an earlier process
    // with the same id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("tallyfold-embed-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "dist/assets");
    // Each stream is a temporary, closed at the end of its statement, so the files are complete
    // before the embedder reads them.
    std::ofstream(dir / "dist/index.html") << "<!doctype html><title>x</title>";
    std::string binary(3000, '\0');
    // 7919 leaves 239 modulo 256, an odd step, so the bytes run 0, 239, 222 and so on through all
    // 256 values before repeating; 3000 bytes hold each value several times.
    for (std::size_t k = 0; k < binary.size(); ++k) binary[k] = static_cast<char>((k * 7919) % 256);
    std::ofstream(dir / "dist/assets/b-xyz.bin", std::ios::binary) << binary;
    std::ofstream(dir / "dist/assets/a \"q\"?.js") << "export const digits = '01234567';\n";
    const std::string cmd = std::string(TALLYFOLD_EMBEDDER_PATH) + " table '" + (dir / "dist").string() + "' '" +
                            (dir / "out.cpp").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string out = read_file(dir / "out.cpp");
    // Quotes, question marks and octal digits are escaped.
    auto a = out.find(R"("/assets/a \042q\042\077.js")");
    auto b = out.find(R"("/assets/b-xyz.bin")");
    auto i = out.find(R"("/index.html")");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(i, std::string::npos);
    // A directory walk promises no order, so this order must come from the embedder's sorting: a
    // before b within /assets, and /assets before /index.html.
    EXPECT_LT(a, b);
    EXPECT_LT(b, i);

    // Without an index page there is nothing to show: the build fails.
    fs::remove(dir / "dist/index.html");
    // The same command again, now expected to end with a status other than 0; its error output is
    // dropped to keep the test log readable.
    EXPECT_NE(std::system((cmd + " 2>/dev/null").c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tf::host
