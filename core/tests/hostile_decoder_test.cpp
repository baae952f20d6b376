// Hostile pattern files and pictures, and links planted around them: each
// answers its text within the budgets, writes nothing outside the
// workspace, holds up no other pattern's page, and leaves the program
// answering the next command.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "decoder/pool.hpp"
#include "decoder/requests.hpp"
#include "dispatch.hpp"
#include "scripted_dialogs.hpp"
#include "image/decoding_memory.hpp"
#include "image/vips_runtime.hpp"
#include "json/value.hpp"
#include "killable_driver.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Short enough for a test, far above any honest page here (under
// AddressSanitizer on a busy machine too).
constexpr auto kTestTime = 5s;

std::string json_bytes(std::string_view s) {
    std::string out = "[";
    for (unsigned char c : s) out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
}

std::string text_of(const Answer& a) { return json::parse(a.json).value().as_string(); }

std::string stream_object(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page drawing form 5, which draws form 6 ten times, ... nine levels
// deep: a billion squares from a file of a few kilobytes.
std::string fan_out_pdf() {
    std::vector<std::string> forms;
    for (int level = 0; level < 9; ++level) {
        std::string draws;
        for (int k = 0; k < 10; ++k) draws += "q /X Do Q\n";
        forms.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                                          std::to_string(6 + level) + " 0 R >> >>",
                                      draws));
    }
    forms.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 0 1 rg 10 10 5 5 re f"));
    return one_page_pdf("0 0 612 792", "/Resources << /XObject << /X 5 0 R >> >>", "/X Do", forms);
}

// One page drawing a side x side RGB image whose compressed data is small.
std::string image_bomb_pdf(int side) {
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<unsigned char> zeros(std::size_t{1} << 20), out(std::size_t{1} << 20);
    std::string data;
    std::uint64_t left = std::uint64_t(side) * side * 3;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= n;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (left == 0 && z.avail_in > 0));
    }
    deflateEnd(&z);
    const std::string s = std::to_string(side);
    return one_page_pdf("0 0 612 792", "/Resources << /XObject << /I 5 0 R >> >>", "q 612 0 0 792 0 0 cm /I Do Q",
                        {stream_object("/Type /XObject /Subtype /Image /Width " + s + " /Height " + s +
                                           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                       data)});
}

// A small real JPEG (progressive or not) whose frame then claims side x side.
std::string jpeg_claiming(int side, bool progressive) {
    EXPECT_TRUE(image::ensure_vips());
    VipsImage* black = nullptr;
    EXPECT_EQ(vips_black(&black, 16, 16, "bands", 3, nullptr), 0);
    void* buf = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(vips_jpegsave_buffer(black, &buf, &len, "interlace", progressive, "subsample_mode",
                                   VIPS_FOREIGN_SUBSAMPLE_OFF, nullptr),
              0);
    g_object_unref(black);
    std::string jpeg(static_cast<char*>(buf), len);
    g_free(buf);
    const char frame = progressive ? '\xc2' : '\xc0';
    const std::size_t at = jpeg.find(std::string("\xff") + frame);
    EXPECT_NE(at, std::string::npos);
    for (std::size_t k : {at + 5, at + 7}) {
        jpeg[k] = static_cast<char>(side >> 8);
        jpeg[k + 1] = static_cast<char>(side & 0xff);
    }
    return jpeg;
}

class HostileDecoding : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        decoder::set_limits({std::chrono::duration_cast<std::chrono::milliseconds>(kTestTime)});
        write_letter_pages(dir / "letter.pdf");
        good = import("good.pdf", slurp(dir / "letter.pdf"));
        spit(outside / "elsewhere.pdf", slurp(dir / "letter.pdf"));
        spit(outside / "page.jpg", "not a page of this pattern");
    }
    void TearDown() override { decoder::set_limits({}); }

    std::string import(const std::string& name, const std::string& bytes) {
        Answer a = call("import_pattern_data",
                        R"({"title":"t","filename":")" + name + R"(","data":)" + json_bytes(bytes) + "}");
        EXPECT_TRUE(a.ok) << a.json;
        return json::parse(a.json).value().find("id")->as_string();
    }
    Answer render(const std::string& id, int page = 0) {
        return call("render_pdf_page", R"({"patternId":")" + id + R"(","page":)" + std::to_string(page) +
                                           R"(,"scale":1})");
    }
    fs::path folder(const std::string& id) const { return root() / "patterns" / id; }
    // Every entry outside the workspace with its bytes.
    std::map<fs::path, std::string> outside_now() const {
        std::map<fs::path, std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(outside.path()))
            all[e.path()] = e.is_regular_file() ? slurp(e.path()) : "";
        return all;
    }

    TempDir outside;
    std::string good;
};

TEST_F(HostileDecoding, PlantedPatternFilesAndCacheEntriesAnswerWithinTheBudgets) {
    // What the hostile page answers: the pattern's own page rendered anew,
    // some page, or this error text.
    enum class Expect { OwnPage, APage, Error };
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> plant;  // given the hostile pattern's folder
        Expect expect;
        std::string error = {};
    };
    const Case cases[] = {
        {"a link at _cache", [&](const fs::path& f) { fs::create_directory_symlink(outside.path(), f / "_cache"); },
         Expect::Error, "IO error: Too many levels of symbolic links (os error 40)"},
        {"a link at a cached page",
         [&](const fs::path& f) {
             fs::create_directory(f / "_cache");
             fs::create_symlink(outside / "page.jpg", f / "_cache" / "p0-s10.jpg");
         },
         Expect::OwnPage},
        {"a damaged file at a cached page", [&](const fs::path& f) { spit(f / "_cache" / "p0-s10.jpg", "\xff\xd8 no"); },
         Expect::OwnPage},
        {"a link at the pattern file",
         [&](const fs::path& f) {
             fs::remove(f / "p.pdf");
             fs::create_symlink(outside / "elsewhere.pdf", f / "p.pdf");
         },
         Expect::Error, "Not found: pdf: Too many levels of symbolic links (os error 40)"},
        {"/dev/zero at the pattern file",
         [&](const fs::path& f) {
             fs::remove(f / "p.pdf");
             fs::create_symlink("/dev/zero", f / "p.pdf");
         },
         Expect::Error, "Not found: pdf: Too many levels of symbolic links (os error 40)"},
        {"a FIFO at the pattern file",
         [&](const fs::path& f) {
             fs::remove(f / "p.pdf");
             ASSERT_EQ(::mkfifo((f / "p.pdf").c_str(), 0644), 0);
         },
         Expect::Error, "Not found: pdf: not a regular file"},
        {"nine levels of forms each drawn ten times", [&](const fs::path& f) { spit(f / "p.pdf", fan_out_pdf()); },
         Expect::Error, "Not found: render: the page took longer than 5 s to draw"},
        // The engine draws it at the page's size, never at its own.
        {"a 14000x14000 image on the page", [&](const fs::path& f) { spit(f / "p.pdf", image_bomb_pdf(14000)); },
         Expect::Error, "Not found: render: the page needed more than 512 MiB of memory to draw"},
        // 12288 points a side are 16384 pixels at scale 1: a bitmap of 1 GiB.
        {"a page of 4.3 metres a side",
         [&](const fs::path& f) { spit(f / "p.pdf", one_page_pdf("0 0 12288 12288", "", "0 0 1 rg 0 0 72 72 re f")); },
         Expect::Error, "Not found: render: the page needed more than 512 MiB of memory to draw"},
    };
    const Answer good_page = render(good);
    ASSERT_TRUE(good_page.ok) << good_page.json;
    fs::remove_all(folder(good) / "_cache");
    const auto outside_before = outside_now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = import("p.pdf", slurp(dir / "letter.pdf"));
        c.plant(folder(id));
        auto hostile = std::async(std::launch::async, [&] { return render(id); });
        // Another pattern's page answers meanwhile, from a fresh render too.
        fs::remove_all(folder(good) / "_cache");
        const Answer other = render(good);
        ASSERT_TRUE(other.ok) << other.json;
        EXPECT_TRUE(other.json == good_page.json);
        const Answer a = hostile.get();
        if (c.expect == Expect::Error) {
            ASSERT_FALSE(a.ok) << a.json.substr(0, 100);
            EXPECT_EQ(text_of(a), c.error);
        } else {
            ASSERT_TRUE(a.ok) << a.json;
            EXPECT_TRUE(a.json.starts_with("\"data:image/jpeg;base64,")) << a.json.substr(0, 100);
            if (c.expect == Expect::OwnPage) {
                EXPECT_TRUE(a.json == good_page.json) << "rendered anew from the pattern's own file";
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder(id) / "_cache" / "p0-s10.jpg")));
        }
        EXPECT_EQ(outside_now(), outside_before);
        // The program answers the next command, the next page of a pattern included.
        EXPECT_TRUE(call("list_patterns").ok);
        EXPECT_TRUE(render(good, 1).ok);
        fs::remove_all(folder(good) / "_cache");
    }
}

// Pages poppler draws without a part for which cairo could not make a
// surface: each answers the memory text, and no such page is kept in the
// cache, where it would stay for good.
TEST_F(HostileDecoding, APageMissingAPartForWantOfASurfaceIsRefusedAndNeverCached) {
    struct Case { const char* what; std::string pdf; std::string error; };
    const std::string memory = "Not found: render: the page needed more than 512 MiB of memory to draw";
    const Case cases[] = {
        // The image's surface alone would be 549 MiB.
        {"a 12000x12000 Flate image", flate_image_pdf(12000), memory},
        // Past cairo's 32,767 pixels a side; the line of text draws.
        {"a 40000x400 image and a line of text", wide_image_pdf(40000, 400, true), memory},
        // Its surface would be 1.5 GiB.
        {"a JPEG 2000 image of 20000x20000", jpeg2000_image_pdf(20000), memory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = import("p.pdf", c.pdf);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Answer a = render(id);
            ASSERT_FALSE(a.ok) << a.json.substr(0, 100);
            EXPECT_THAT(text_of(a), ::testing::StartsWith(c.error));
            EXPECT_FALSE(fs::exists(folder(id) / "_cache" / "p0-s10.jpg"));
        }
        EXPECT_TRUE(render(good).ok);
    }
}

// What poppler only reports is no failure: each page answers what was
// drawn, here a white page like that of an empty one, and is cached.
TEST_F(HostileDecoding, PagesPopplerReportedErrorsOnAnswerWhatWasDrawn) {
    const Answer blank = render(import("blank.pdf", one_page_pdf("0 0 612 792", "", "")));
    ASSERT_TRUE(blank.ok) << blank.json;
    for (const ReportedPage& c : pages_with_reported_errors()) {
        SCOPED_TRACE(c.what);
        const std::string id = import("p.pdf", c.pdf);
        const Answer a = render(id);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_TRUE(a.json == blank.json) << "a white page";
        EXPECT_TRUE(fs::is_regular_file(folder(id) / "_cache" / "p0-s10.jpg"));
    }
}

// The decoder workers this process started, busy or warm.
std::vector<pid_t> own_workers() {
    std::vector<pid_t> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == ::getpid() && comm == "(tallyfold-decod)")
            found.push_back(std::stoi(pid));
    }
    return found;
}

// Decoder workers whose parent is `parent`, with their state letter.
std::map<pid_t, char> workers_of(pid_t parent) {
    std::map<pid_t, char> found;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm;
        char state = 0;
        pid_t ppid = 0;
        if (stat >> pid >> comm >> state >> ppid && ppid == parent && comm == "(tallyfold-decod)")
            found[std::stoi(pid)] = state;
    }
    return found;
}

bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, comm;
    char state = 0;
    return !(stat >> id >> comm >> state) || state == 'Z' || comm != "(tallyfold-decod)";
}

TEST_F(HostileDecoding, WorkersEndWithTheProgramEvenInTheMiddleOfAPage) {
    KillableDriver driver({"--pick", root().string()});
    ASSERT_TRUE(driver.send(R"({"id":0,"cmd":"choose_workspace"})"));
    ASSERT_TRUE(driver.read_line());
    ASSERT_TRUE(driver.send(R"({"id":1,"cmd":"import_pattern_data","args":{"title":"t","filename":"p.pdf","data":)" +
                            json_bytes(fan_out_pdf()) + "}}"));
    const auto imported = driver.read_line();
    ASSERT_TRUE(imported);
    const std::size_t at = imported->find(R"("id":")", imported->find(R"("ok")"));
    ASSERT_NE(at, std::string::npos) << *imported;
    const std::string id = imported->substr(at + 6, imported->find('"', at + 6) - at - 6);
    ASSERT_TRUE(driver.send(R"({"id":2,"cmd":"render_pdf_page","args":{"patternId":")" + id +
                            R"(","page":0,"scale":1}})"));
    // The page keeps a worker busy (running, state R) for 15 s once it has
    // started, which on a busy machine takes a while.
    std::map<pid_t, char> workers;
    for (int k = 0; k < 400; ++k) {
        workers = workers_of(driver.pid());
        if (std::ranges::any_of(workers, [](const auto& w) { return w.second == 'R'; })) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(std::ranges::any_of(workers, [](const auto& w) { return w.second == 'R'; })) << "no busy worker";
    ::kill(driver.pid(), SIGKILL);
    driver.wait();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (const auto& [pid, state] : workers) {
        while (!gone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(gone(pid)) << "worker " << pid << " outlived its program";
    }
}

TEST_F(HostileDecoding, AWorkerThatDiesAnswersHowAndTheNextJobHasAFreshOne) {
    const std::string id = import("p.pdf", fan_out_pdf());
    ASSERT_TRUE(render(good).ok);  // a warm worker waits beside the busy one
    auto hostile = std::async(std::launch::async, [&] { return render(id); });
    std::this_thread::sleep_for(500ms);
    // A loaded machine may start the fresh warm worker later than that.
    std::vector<pid_t> workers = own_workers();
    for (int k = 0; k < 200 && workers.size() < 2; ++k) {
        std::this_thread::sleep_for(50ms);
        workers = own_workers();
    }
    ASSERT_GE(workers.size(), 2u);
    for (pid_t pid : workers) ::kill(pid, SIGSEGV);  // as a decoder crashing on a hostile file would
    const Answer a = hostile.get();
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(text_of(a), "Not found: render: the PDF engine failed: it stopped with SIGSEGV");
    // The warm worker died too, with no job to answer: the pool ends it once
    // it sees its socket close. A job sent in the instant before that, while
    // the worker is still dying, would meet it; a warm worker that dies on
    // its own is that rare, and what this test asks is that the next job,
    // once the deaths are seen, gets a fresh worker.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (pid_t pid : workers)
        while (fs::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    fs::remove_all(folder(good) / "_cache");
    EXPECT_TRUE(render(good).ok);
    EXPECT_TRUE(render(good, 2).ok);
}

// A 16x16 PNG whose image data holds 8 rows, whole otherwise.
std::string png_holding_half_its_rows() {
    std::string raw;
    for (int y = 0; y < 8; ++y) raw += '\0' + std::string(48, static_cast<char>(y * 20));
    uLongf size = compressBound(raw.size());
    std::string stream(size, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    stream.resize(size);
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        for (int k = 3; k >= 0; --k) c += static_cast<char>(data.size() >> (8 * k));
        const std::string body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        c += body;
        for (int k = 3; k >= 0; --k) c += static_cast<char>(crc >> (8 * k));
        return c;
    };
    const std::string ihdr{0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", stream) + chunk("IEND", "");
}

TEST_F(HostileDecoding, TheSamePictureGetsTheSameAnswerEveryTime) {
    Answer made = call("create_stash_yarn", R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"","weight":"",)"
                                            R"("project_ids":[],"notes":"","used_up":false}})");
    ASSERT_TRUE(made.ok) << made.json;
    const std::string yarn = json::parse(made.json).value().find("id")->as_string();
    const std::string args = R"({"yarnId":")" + yarn + R"(","data":)" + json_bytes(png_holding_half_its_rows()) + "}";
    const Answer first = call("import_stash_photo_data", args);
    ASSERT_FALSE(first.ok) << "a picture missing rows was stored";
    EXPECT_EQ(text_of(first), "IO error: the picture's image data ends before its last row");
    for (int k = 1; k < 20; ++k) {
        const Answer again = call("import_stash_photo_data", args);
        ASSERT_FALSE(again.ok) << "attempt " << k;
        EXPECT_EQ(again.json, first.json) << "attempt " << k;
    }
    EXPECT_FALSE(fs::exists(root() / "stash" / yarn)) << "no photo stored";
}

// A picture the 512 MiB cap lets through decodes within the worker's budget,
// or is refused from its header with what it would need: never with the
// library's own out-of-memory text.
TEST(PicturesAtTheCap, DecodeInTheWorkerOrAreRefusedWithWhatTheyWouldNeed) {
    ASSERT_TRUE(image::ensure_vips());
    auto photo_of = [](const Bytes& picture) -> Result<Bytes> {
        auto fd = decoder::picture_in_memory(picture);
        if (!fd) return std::unexpected(fd.error());
        return decoder::yarn_photo(std::move(*fd), "at-the-cap").wait();
    };
    // 6500 x 6500 interlaced RGBA, decoded all at once: 161 MiB at 8 bits,
    // 322 MiB at 16.
    auto interlaced = [](bool sixteen) {
        VipsImage* black = nullptr;
        EXPECT_EQ(vips_black(&black, 6500, 6500, "bands", 4, nullptr), 0);
        VipsImage* cast = nullptr;
        EXPECT_EQ(vips_cast(black, &cast, sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr), 0);
        g_object_unref(black);
        void* buf = nullptr;
        std::size_t len = 0;
        EXPECT_EQ(vips_pngsave_buffer(cast, &buf, &len, "interlace", TRUE, "compression", 1, "bitdepth",
                                      sixteen ? 16 : 8, nullptr),
                  0);
        g_object_unref(cast);
        Bytes png(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
        g_free(buf);
        return png;
    };

    decoder::set_limits({std::chrono::milliseconds(120'000)});
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own bookkeeping (its quarantine of freed memory above
    // all) takes part of the budget: the shipped worker's fit is measured
    // only in the build without it.
    auto photo = photo_of(interlaced(false));
    EXPECT_TRUE(photo) << photo.error().text();
#endif
    // Twice its pixels, its own bytes and the work around the decode.
    const Bytes sixteen = interlaced(true);
    const std::uint64_t need = 2ull * 6500 * 6500 * 4 * 2 + sixteen.size() + image::kDecodingWorkBytes;
    auto wide = photo_of(sixteen);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().text(), "IO error: the picture is an interlaced PNG of 6500x6500 pixels and would need " +
                                       std::to_string((need + (1 << 20) - 1) >> 20) +
                                       " MiB to decode, more than the 512 MiB allowed");
    // 8500 x 8500 progressive with every component at full size: 413 MiB of
    // coefficients before the first row.
    const std::string progressive = jpeg_claiming(8500, true);
    auto refused = photo_of(Bytes(progressive.begin(), progressive.end()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "IO error: the picture is a JPEG in several scans of 8500x8500 pixels and would need 574 MiB to decode, "
              "more than the 512 MiB allowed");
    decoder::set_limits({});
}

// `jpeg` with `stray` bytes put just before its frame header.
std::string with_stray_bytes_before_frame(std::string jpeg, bool progressive) {
    const std::size_t at = jpeg.find(std::string("\xff") + (progressive ? '\xc2' : '\xc0'));
    EXPECT_NE(at, std::string::npos);
    return jpeg.insert(at, std::string("\x00\x01\x02\x03", 4));
}

// A JPEG file of exactly `size` bytes: a small real picture, made that large
// with APP`n` segments between its SOI and the rest, and without its final
// end marker when `end_marker` is false. The segments' bodies are holes, so
// the file takes little disk.
void write_padded_jpeg(const fs::path& path, std::uint8_t app, std::uint64_t size, bool end_marker) {
    VipsImage* grey = nullptr;
    ASSERT_EQ(vips_black(&grey, 600, 400, "bands", 3, nullptr), 0);
    void* buf = nullptr;
    std::size_t len = 0;
    ASSERT_EQ(vips_jpegsave_buffer(grey, &buf, &len, "strip", TRUE, nullptr), 0);
    g_object_unref(grey);
    std::string rest(static_cast<char*>(buf) + 2, len - 2);  // after SOI
    g_free(buf);
    if (!end_marker) rest.resize(rest.size() - 2);
    const Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);
    auto put = [&](std::string_view bytes, std::uint64_t at) {
        ASSERT_EQ(::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(bytes.size()));
    };
    put("\xff\xd8", 0);
    std::uint64_t at = 2, room = size - 2 - rest.size();
    while (room > 0) {
        std::uint64_t whole = std::min<std::uint64_t>(room, 65537);  // marker, length and body
        if (room - whole > 0 && room - whole < 4) whole -= 4;        // no room left for a segment
        const std::uint64_t length = whole - 2;
        put(std::string{'\xff', static_cast<char>(app), static_cast<char>(length >> 8), static_cast<char>(length)}, at);
        at += whole;
        room -= whole;
    }
    put(rest, at);
}

// Each picture, tried again and again through the worker, gets one answer:
// the priced refusal, the library's own text about its data, or a photo,
// never running out of memory somewhere in the middle. Stray bytes before a
// marker change nothing; the worker holds a photo file once, with a missing
// end marker put back in place, and reads none larger than its budget can
// decode.
TEST(PicturesAtTheCap, EveryHostileJpegGetsOneAnswerEveryTime) {
    ASSERT_TRUE(image::ensure_vips());
    decoder::set_limits({std::chrono::milliseconds(120'000)});
    TempDir dir;
    auto answer_of = [&](const fs::path& file) {
        auto photo = decoder::yarn_photo(Fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), file.string()).wait();
        return photo ? "a photo" : photo.error().text();
    };
    auto in_file = [&](const std::string& name, const std::string& bytes) {
        spit(dir / name, bytes);
        return dir / name;
    };
    const std::uint64_t limit = image::kMaxPhotoFileBytes;
    struct Case {
        const char* what;
        fs::path file;
        std::string answer;  // "": as `same_as` answers
        fs::path same_as = {};
        int tries = 5;
    };
    std::vector<Case> cases = {
        {"a progressive 9000x9000 JPEG with stray bytes before its frame",
         in_file("p9000.jpg", with_stray_bytes_before_frame(jpeg_claiming(9000, true), true)),
         "IO error: the picture is a JPEG in several scans of 9000x9000 pixels and would need 624 MiB to decode, "
         "more than the 512 MiB allowed"},
        {"a progressive 7848x7848 JPEG with stray bytes before its frame",
         in_file("p7848.jpg", with_stray_bytes_before_frame(jpeg_claiming(7848, true), true)),
         "IO error: the picture is a JPEG in several scans of 7848x7848 pixels and would need 513 MiB to decode, "
         "more than the 512 MiB allowed"},
        {"a 12000x12000 JPEG whose data ends early, with stray bytes before its frame",
         in_file("b12000.jpg", with_stray_bytes_before_frame(jpeg_claiming(12000, false), false)), "",
         in_file("b12000-clean.jpg", jpeg_claiming(12000, false))},
        {"a photo file of 512 MiB", dir / "512.jpg",
         "IO error: the picture file is 512 MiB, more than the 352 MiB a picture may be", {}, 2},
        {"a photo file a byte past the limit", dir / "past.jpg",
         "IO error: the picture file is 353 MiB, more than the 352 MiB a picture may be", {}, 2},
        // The decoder keeps them twice over: 3 x 90 MiB beside the file's 90 MiB.
        {"a JPEG padded with 90 MiB of APP1 segments", dir / "app1.jpg",
         "IO error: the picture is a JPEG of 600x400 pixels and would need 520 MiB to decode, more than the 512 MiB "
         "allowed",
         {}, 2},
    };
    write_padded_jpeg(dir / "512.jpg", 0xef, decoder::kMaxPictureFileBytes, true);
    write_padded_jpeg(dir / "past.jpg", 0xef, limit + 1, true);
    write_padded_jpeg(dir / "app1.jpg", 0xe1, 90ull << 20, true);
#if !defined(__SANITIZE_ADDRESS__)
    // The shipped worker's fit, measured only in the build without the
    // sanitizer (whose own bookkeeping takes part of the budget).
    write_padded_jpeg(dir / "at.jpg", 0xef, limit, false);
    cases.push_back({"a photo file at the limit without its final end marker", dir / "at.jpg", "a photo", {}, 3});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = c.answer.empty() ? answer_of(c.same_as) : c.answer;
        if (c.answer.empty()) {
            EXPECT_THAT(expected, ::testing::StartsWith("IO error: "));
        }
        for (int k = 0; k < c.tries; ++k) EXPECT_EQ(answer_of(c.file), expected) << "try " << k;
        fs::remove(c.file);
    }
    decoder::set_limits({});
}

TEST_F(HostileDecoding, HostilePicturesAreRefusedBeforeTheyCostTheirSize) {
    Answer made = call("create_stash_yarn", R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"","weight":"",)"
                                            R"("project_ids":[],"notes":"","used_up":false}})");
    ASSERT_TRUE(made.ok) << made.json;
    const std::string yarn = json::parse(made.json).value().find("id")->as_string();
    struct Case { const char* what; std::string picture; std::string error; };
    const Case cases[] = {
        {"a progressive 13000x13000 JPEG", jpeg_claiming(13000, true),
         "IO error: the picture is a JPEG in several scans of 13000x13000 pixels and would need 1128 MiB to decode, "
         "more than the 512 MiB allowed"},
        {"a JPEG claiming 13377x13377 whose data ends after 16x16", jpeg_claiming(13377, false), "IO error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hostile = std::async(std::launch::async, [&] {
            return call("import_stash_photo_data", R"({"yarnId":")" + yarn + R"(","data":)" + json_bytes(c.picture) + "}");
        });
        EXPECT_TRUE(render(good).ok);
        const Answer a = hostile.get();
        ASSERT_FALSE(a.ok) << a.json;
        EXPECT_THAT(text_of(a), ::testing::StartsWith(c.error));
        EXPECT_FALSE(fs::exists(root() / "stash" / yarn)) << "no photo stored";
        EXPECT_TRUE(call("list_stash").ok);
    }
}

TEST_F(HostileDecoding, HostileRendersOfTwoPatternsLeaveAThirdPatternItsPage) {
    // Each hostile page takes its whole budget; a shorter one keeps the
    // test short.
    decoder::set_limits({std::chrono::milliseconds(4000)});
    const std::string hostile[] = {import("a.pdf", fan_out_pdf()), import("b.pdf", fan_out_pdf())};
    App app(std::make_shared<ScriptedDialogs>());
    app.state().replace(root());
    std::mutex mutex;
    std::vector<std::string> answered;  // in the order the answers came
    auto send = [&](const std::string& id, const std::string& who) {
        const std::string args = R"({"patternId":")" + id + R"(","page":0,"scale":1})";
        ASSERT_TRUE(app.dispatch_command("render_pdf_page", args, [&, who](Answer a) {
            std::lock_guard lock(mutex);
            answered.push_back(who + (a.ok ? "" : ": " + text_of(a)));
        }));
    };
    // Eight hostile renders in flight, more than there are task threads or
    // workers, then an ordinary page of another pattern.
    for (int k = 0; k < 4; ++k)
        for (const std::string& id : hostile) send(id, "hostile");
    send(good, "good");
    app.wait_idle();
    ASSERT_EQ(answered.size(), 9u);
    EXPECT_EQ(answered[0], "good") << "the ordinary page answered before any hostile one";
    for (std::size_t k = 1; k < answered.size(); ++k)
        EXPECT_EQ(answered[k], "hostile: Not found: render: the page took longer than 4 s to draw");
}

TEST_F(HostileDecoding, AWorkerThatDoesNotStartIsReplacedAndItsJobSaysSo) {
    struct Case { const char* what; const char* script; std::string error; };
    const Case cases[] = {
        {"never says hello", "exec sleep 60",
         "Not found: render: the PDF engine cannot be started: it did not say hello"},
        {"exits at once", "exit 7", "Not found: render: the PDF engine cannot be started: it exited with status 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = dir / "broken-decoder";
        spit(program, std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(program, fs::perms::owner_all);
        decoder::set_program_for_tests(program);
        fs::remove_all(folder(good) / "_cache");
        const Answer a = render(good);
        decoder::set_program_for_tests({});
        ASSERT_FALSE(a.ok);
        EXPECT_EQ(text_of(a), c.error);
        // Replaced: the next page has a worker that works.
        EXPECT_TRUE(render(good).ok);
    }
}

TEST_F(HostileDecoding, WorkersWriteNothingToTheProgramsStandardError) {
    ASSERT_TRUE(render(good).ok);
    const std::vector<pid_t> workers = own_workers();
    ASSERT_FALSE(workers.empty());
    for (pid_t pid : workers) {
        const fs::path proc = "/proc/" + std::to_string(pid) + "/fd";
        for (int fd : {1, 2}) EXPECT_EQ(fs::read_symlink(proc / std::to_string(fd)), "/dev/null") << fd;
    }
}

// A PNG whose header says side x side grey pixels; its data is a stub, as
// only the header is read.
std::string png_claiming(std::uint32_t side) {
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string out;
        for (int k = 3; k >= 0; --k) out += static_cast<char>((data.size() >> (8 * k)) & 0xff);
        const std::string body = type + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        out += body;
        for (int k = 3; k >= 0; --k) out += static_cast<char>((crc >> (8 * k)) & 0xff);
        return out;
    };
    std::string ihdr;
    for (int twice = 0; twice < 2; ++twice)
        for (int k = 3; k >= 0; --k) ihdr += static_cast<char>((side >> (8 * k)) & 0xff);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11)) +
           chunk("IEND", "");
}

TEST_F(HostileDecoding, ImagePatternsPastTheCapAreRefusedAtImport) {
    // Priced at the four bytes a pixel takes in the web view.
    struct Case { const char* what; std::string name; std::string bytes; std::string error; };
    const Case cases[] = {
        {"a grey PNG of 16000x16000 in a few bytes", "huge.png", png_claiming(16000),
         "IO error: the picture is 16000x16000 pixels and would need 977 MiB decoded, more than the 512 MiB allowed"},
        {"a JPEG claiming 13000x13000", "huge.jpg", jpeg_claiming(13000, false),
         "IO error: the picture is 13000x13000 pixels and would need 645 MiB decoded, more than the 512 MiB allowed"},
        {"no picture at all", "chart.png", "\x89PNG\r\n\x1a\n but nothing more", "IO error: "},
        {"a grey PNG of 11000x11000, under the cap", "large.png", png_claiming(11000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = call("list_patterns").json;
        const Answer a = call("import_pattern_data",
                              R"({"title":"t","filename":")" + c.name + R"(","data":)" + json_bytes(c.bytes) + "}");
        if (c.error.empty()) {
            EXPECT_TRUE(a.ok) << a.json;
            continue;
        }
        ASSERT_FALSE(a.ok);
        EXPECT_THAT(text_of(a), ::testing::StartsWith(c.error));
        EXPECT_EQ(call("list_patterns").json, before);
        // The refused picture's folder went with it.
        std::size_t folders = 0;
        for (const auto& e : fs::directory_iterator(root() / "patterns")) folders += e.is_directory();
        EXPECT_EQ(folders, json::parse(before).value().as_array().size());
    }
    // A picked picture the same.
    spit(outside / "huge.png", png_claiming(16000));
    dialogs.pick(outside / "huge.png");
    const Answer picked = call("import_pattern", R"({"title":"t"})");
    ASSERT_FALSE(picked.ok);
    EXPECT_EQ(text_of(picked),
              "IO error: the picture is 16000x16000 pixels and would need 977 MiB decoded, more than the 512 MiB allowed");
}

}  // namespace
}  // namespace tf::test
