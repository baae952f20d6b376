// The yarn photo of a 4000x3000 camera-sized JPEG, beside libvips' own
// thumbnailer on the same file in the same run:
//   - import_stash_photo through the dispatcher, its open dialog answered
//     with the file: the whole command, the picture's trip to a warm
//     decoder worker and the yarn record's rewrite included;
//   - make_yarn_photo on the bytes in memory (the image work alone, as the
//     worker does it);
//   - the same with the file read before and the photo written after, the
//     work that the import command adds around it;
//   - `vipsthumbnail --size 800x800 --smartcrop centre -o out.jpg[Q=85]`,
//     a process of its own (start-up and libvips start included);
//   - vips_thumbnail_buffer with the same options in this process, which
//     tells libvips' start-up from its image work.
// The thumbnailer decodes the JPEG at a reduced scale and box-shrinks before
// its Lanczos step; the photo decodes at a reduced scale only from four times
// its side up (not this picture's 3000) and scales with Lanczos alone. The
// runs alternate, so a busy spell of the machine hits all rows.
// Then make_yarn_photo beside the thumbnailer's process on more pictures: a
// progressive 6000x4000 JPEG, a 3000x2000 PNG, and each picture file named
// after the folder (real photos, say).
// Run: build/bench/bench_yarn_photo [iterations] [folder] [picture...]
#include <sys/resource.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "dispatch.hpp"
#include "harness.hpp"
#include "image/vips_runtime.hpp"
#include "image/yarn_photo.hpp"

namespace {

namespace fs = std::filesystem;

using tf::bench::die;

enum class Saved { Jpeg, ProgressiveJpeg, Png };

// Smooth colour fields, diagonal strands with hard edges and sensor-like
// noise: about what a phone photo of a skein compresses like.
tf::Bytes camera_like(int width, int height, Saved saved) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    tf::bench::Noise sensor;
    auto noise = [&] { return static_cast<int>(sensor.next() % 11) - 5; };
    auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double strand = ((x + 2 * y) / 23) % 7 == 0 ? -60 : 0;
            rgb[at++] = clamp(128 + 90 * std::sin(x * 0.004 + y * 0.002) + strand + noise());
            rgb[at++] = clamp(100 + 80 * std::cos(y * 0.005) * std::sin(x * 0.0013) + strand + noise());
            rgb[at++] = clamp(60 + 0.04 * x + 0.01 * y + strand + noise());
        }
    VipsImage* img = vips_image_new_from_memory_copy(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    void* buf = nullptr;
    std::size_t len = 0;
    const int status = !img                   ? -1
                       : saved == Saved::Png ? vips_pngsave_buffer(img, &buf, &len, nullptr)
                                             : vips_jpegsave_buffer(img, &buf, &len, "Q", 92, "interlace",
                                                                    saved == Saved::ProgressiveJpeg, nullptr);
    if (status != 0) die(vips_error_buffer());
    g_object_unref(img);
    tf::Bytes jpeg(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    return jpeg;
}

tf::Bytes read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return tf::Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_whole(const fs::path& p, const tf::Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + p.string());
}

void run_vipsthumbnail(const fs::path& in, const fs::path& out) {
    tf::bench::run_tool({"vipsthumbnail", in.string(), "--size", "800x800", "--smartcrop", "centre", "-o",
                         out.string() + "[Q=85]"},
                        "Debian libvips-tools");
}

tf::Bytes library_thumbnail(const tf::Bytes& jpeg) {
    VipsImage* thumb = nullptr;
    if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), &thumb, 800, "height", 800,
                              "crop", VIPS_INTERESTING_CENTRE, nullptr) != 0)
        die(vips_error_buffer());
    void* buf = nullptr;
    std::size_t len = 0;
    if (vips_jpegsave_buffer(thumb, &buf, &len, "Q", 85, "strip", TRUE, nullptr) != 0) die(vips_error_buffer());
    g_object_unref(thumb);
    tf::Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    vips_thread_shutdown();
    return out;
}

struct Row {
    const char* name;
    std::function<void()> body;
    std::vector<double> us;
};

using tf::bench::median;

long resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 15;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path dir = tf::bench::make_temp_dir(base);
    const long resident_at_start = resident_mib();

    // Starts libvips as the core does (cache off, threads bounded).
    if (!tf::image::ensure_vips()) die("libvips did not start");
    const tf::Bytes jpeg = camera_like(4000, 3000, Saved::Jpeg);
    const fs::path source = dir / "skein.jpg";
    write_whole(source, jpeg);

    // A workspace with one yarn, and the program's dispatcher whose open
    // dialog is answered with the source file.
    auto dialogs = std::make_shared<tf::ScriptedDialogs>();
    tf::App app(dialogs);
    const fs::path workspace = dir / "workspace";
    fs::create_directories(workspace);
    app.state().replace(workspace);
    std::string yarn_id;
    app.dispatch_command("create_stash_yarn",
                         std::string(R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"","weight":"",)"
                                     R"("project_ids":[],"notes":"","used_up":false}})"),
                         [&](tf::Answer a) {
                             if (!a.ok) die(a.json);
                             yarn_id = a.json.substr(7, 36);  // {"id":"<uuid>"
                         });
    const std::string import_args = R"({"yarnId":")" + yarn_id + "\"}";

    std::vector<Row> rows;
    rows.push_back({"import_stash_photo through the dispatcher", [&] {
                        dialogs->pick(source);
                        app.dispatch_command("import_stash_photo", import_args, [](tf::Answer a) {
                            if (!a.ok || a.json != "null") die("import_stash_photo: " + a.json);
                        });
                        app.wait_idle();
                    }, {}});
    rows.push_back({"make_yarn_photo, bytes in memory", [&] {
                        if (!tf::image::make_yarn_photo(jpeg)) die("make_yarn_photo failed");
                    }, {}});
    rows.push_back({"file read + make_yarn_photo + file write", [&] {
                        auto photo = tf::image::make_yarn_photo(read_whole(source));
                        if (!photo) die("make_yarn_photo failed");
                        write_whole(dir / "photo.jpg", *photo);
                    }, {}});
    rows.push_back({"vipsthumbnail (a process of its own)", [&] { run_vipsthumbnail(source, dir / "out.jpg"); },
                    {}});
    rows.push_back({"vips_thumbnail_buffer in this process", [&] { (void)library_thumbnail(jpeg); }, {}});

    for (auto& r : rows) r.body();  // warm-up
    for (int k = 0; k < iterations; ++k)
        for (auto& r : rows) r.us.push_back(tf::bench::time_us(r.body));

    auto photo = tf::image::make_yarn_photo(jpeg);
    std::printf("4000x3000 JPEG of %.1f MB (quality 92) -> %.0f KB photo, %d alternating runs, libvips %s, "
                "%d image threads\n",
                jpeg.size() / 1e6, photo ? photo->size() / 1e3 : 0.0, iterations, vips_version_string(),
                vips_concurrency_get());
    for (const auto& r : rows) {
        const tf::bench::Timing t = tf::bench::summarise(r.us);
        std::printf("%-46s median %7.1f ms   p90 %7.1f ms\n", r.name, t.median_us / 1e3, t.p90_us / 1e3);
    }
    const double thumb_process = median(rows[3].us);
    for (int k = 0; k < 3; ++k)
        std::printf("%-46s %.2fx vipsthumbnail (median)\n", rows[k].name, median(rows[k].us) / thumb_process);
    std::printf("%-46s %.2fx vips_thumbnail_buffer (median)\n", rows[1].name,
                median(rows[1].us) / median(rows[4].us));

    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("resident: %ld MiB at start, %ld MiB after the runs, peak %ld MiB\n", resident_at_start,
                resident_mib(), use.ru_maxrss / 1024);

    // More pictures, each timed beside the thumbnailer's process on its file.
    struct Picture {
        std::string name;
        fs::path file;
    };
    std::vector<Picture> pictures;
    write_whole(dir / "progressive.jpg", camera_like(6000, 4000, Saved::ProgressiveJpeg));
    pictures.push_back({"progressive 6000x4000 JPEG (generated)", dir / "progressive.jpg"});
    write_whole(dir / "picture.png", camera_like(3000, 2000, Saved::Png));
    pictures.push_back({"3000x2000 PNG (generated)", dir / "picture.png"});
    for (int k = 3; k < argc; ++k) pictures.push_back({fs::path(argv[k]).filename().string(), argv[k]});
    std::printf("\n%-46s %12s %14s %8s\n", "picture", "photo median", "vipsthumbnail", "ratio");
    for (const Picture& p : pictures) {
        const tf::Bytes bytes = read_whole(p.file);
        VipsImage* header = vips_image_new_from_file(p.file.c_str(), nullptr);
        if (!header) die("cannot read " + p.file.string());
        const std::string size = std::to_string(header->Xsize) + "x" + std::to_string(header->Ysize);
        g_object_unref(header);
        auto photo_of = [&] {
            if (!tf::image::make_yarn_photo(bytes)) die("make_yarn_photo failed on " + p.file.string());
        };
        auto thumbnail = [&] { run_vipsthumbnail(p.file, dir / "out.jpg"); };
        photo_of();  // warm-up
        thumbnail();
        std::vector<double> photo_us, thumb_us;
        for (int k = 0; k < iterations; ++k) {
            photo_us.push_back(tf::bench::time_us(photo_of));
            thumb_us.push_back(tf::bench::time_us(thumbnail));
        }
        std::printf("%-46s %9.1f ms %11.1f ms %7.2fx   (%s, %.1f MB)\n", p.name.c_str(), median(photo_us) / 1e3,
                    median(thumb_us) / 1e3, median(photo_us) / median(thumb_us), size.c_str(), bytes.size() / 1e6);
    }

    fs::remove_all(dir);
    return 0;
}
