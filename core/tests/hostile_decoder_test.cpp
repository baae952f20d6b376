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
#include <thread>

#include "decoder/pool.hpp"
#include "image/vips_runtime.hpp"
#include "json/value.hpp"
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
         Expect::APage},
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
    fs::remove_all(folder(good) / "_cache");
    EXPECT_TRUE(render(good).ok);
    EXPECT_TRUE(render(good, 2).ok);
}

TEST_F(HostileDecoding, HostilePicturesAreRefusedBeforeTheyCostTheirSize) {
    Answer made = call("create_stash_yarn", R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"","weight":"",)"
                                            R"("project_ids":[],"notes":"","used_up":false}})");
    ASSERT_TRUE(made.ok) << made.json;
    const std::string yarn = json::parse(made.json).value().find("id")->as_string();
    struct Case { const char* what; std::string picture; std::string error; };
    const Case cases[] = {
        {"a progressive 13000x13000 JPEG", jpeg_claiming(13000, true),
         "IO error: the picture is a JPEG in several scans of 13000x13000 pixels and would need 968 MiB to decode, "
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

}  // namespace
}  // namespace tf::test
