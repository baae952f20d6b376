// One page of a PDF pattern on screen, side by side in one run on the same
// generated four-page chart:
//   - render_pdf_page of the second page (page 1) at scale 1.5 through the
//     dispatcher, its cache file removed before each run: a warm decoder
//     worker opens the document, draws the page and encodes the JPEG, the
//     core checks and stores it;
//   - `pdftoppm -jpeg -r 144 -f 2 -l 2` (Debian poppler-utils) of the same
//     page at the same size (1.5 x 96 = 144 pixels per inch), a process of
//     its own;
//   - render_pdf_page of the same page again, answered from the cache.
// Both renderers draw with poppler; pdftoppm pays for its process start and
// writes its file without the temporary sibling, the fsync or the Base64
// answer. The runs alternate, so a busy spell of the machine hits all rows.
// Run: build/bench/bench_pattern_page [iterations] [folder]
#include <cstdlib>
#include <filesystem>
#include <future>

#include "chart_pdf.hpp"
#include "harness.hpp"

namespace {

namespace fs = std::filesystem;

using tf::bench::die;

void run_pdftoppm(const fs::path& pdf, const fs::path& out_prefix) {
    tf::bench::run_tool({"pdftoppm", "-jpeg", "-r", "144", "-f", "2", "-l", "2", pdf.string(), out_prefix.string()},
                        "Debian poppler-utils");
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 15;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path root = tf::bench::make_temp_dir(base);

    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    tf::bench::open_new_workspace(app, root);

    const fs::path source = root / "chart.pdf";
    tf::bench::write_chart_pdf(source, 4);
    // Imported as the interface would, so the pattern is a real one.
    auto ask = [&](std::string_view cmd, std::string args) {
        std::promise<tf::Answer> answered;
        auto answer = answered.get_future();
        app.dispatch_command(cmd, std::move(args), [&](tf::Answer a) { answered.set_value(std::move(a)); });
        tf::Answer a = answer.get();
        if (!a.ok) die(std::string(cmd) + " failed: " + a.json);
        return a;
    };
    std::string bytes = "[";
    const tf::Bytes pdf_bytes = tf::DiskStorage().read(source).value();
    for (std::uint8_t b : pdf_bytes) bytes += std::to_string(b) + ",";
    bytes.back() = ']';
    const std::string meta =
        ask("import_pattern_data", R"({"title":"Yoke","filename":"chart.pdf","data":)" + bytes + "}").json;
    const std::string id = meta.substr(meta.find("\"id\":\"") + 6, 36);
    const fs::path pattern_pdf = root / "patterns" / id / "chart.pdf";
    const fs::path cached = root / "patterns" / id / "_cache" / "p1-s15.jpg";
    const std::string page_args = R"({"patternId":")" + id + R"(","page":1,"scale":1.5})";

    const auto hit = [&] { (void)ask("render_pdf_page", page_args); };
    const auto poppler = [&] { run_pdftoppm(pattern_pdf, root / "pdftoppm"); };

    std::vector<double> miss_us, poppler_us, hit_us;
    poppler();  // warm-up: the first miss, pdftoppm, the first hit
    hit();
    hit();
    for (int k = 0; k < iterations; ++k) {
        fs::remove(cached);  // outside the timing
        miss_us.push_back(tf::bench::time_us(hit));
        poppler_us.push_back(tf::bench::time_us(poppler));
        hit_us.push_back(tf::bench::time_us(hit));
    }
    std::uintmax_t poppler_size = 0;
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename().string().starts_with("pdftoppm")) poppler_size = e.file_size();

    using tf::bench::summarise;
    const auto miss_t = summarise(miss_us), poppler_t = summarise(poppler_us), hit_t = summarise(hit_us);
    std::printf("page 2 of a 4-page US Letter chart (%.0f KB), 1224x1584 pixels; JPEG %.0f KB here, %.0f KB from "
                "pdftoppm; %d alternating runs\n",
                fs::file_size(source) / 1e3, fs::file_size(cached) / 1e3, poppler_size / 1e3, iterations);
    std::printf("%-52s median %7.1f ms   p90 %7.1f ms\n", "render_pdf_page, cache miss (dispatcher)",
                miss_t.median_us / 1e3, miss_t.p90_us / 1e3);
    std::printf("%-52s median %7.1f ms   p90 %7.1f ms\n", "pdftoppm -jpeg -r 144 -f 2 -l 2 (a process)",
                poppler_t.median_us / 1e3, poppler_t.p90_us / 1e3);
    std::printf("%-52s median %7.2f ms   p90 %7.2f ms\n", "render_pdf_page, cache hit (dispatcher)",
                hit_t.median_us / 1e3, hit_t.p90_us / 1e3);
    std::printf("%-52s %.2fx pdftoppm (median)\n", "cache miss", miss_t.median_us / poppler_t.median_us);
    std::printf("%-52s %.1f %% of the miss (median)\n", "cache hit", 100.0 * hit_t.median_us / miss_t.median_us);
    fs::remove_all(root);
    return 0;
}
