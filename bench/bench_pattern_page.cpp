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
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "harness.hpp"

namespace {

namespace fs = std::filesystem;

using tf::bench::die;

// A US Letter knitting chart per page: a 48 x 64 grid of 10-point cells,
// coloured cells and stitch symbols scattered over it, row numbers down the
// side and a title line, about what a designer's chart PDF holds.
void write_chart_pdf(const fs::path& file, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    tf::bench::Noise noise;
    const double x0 = 66, y0 = 80, cell = 10;
    const int cols = 48, rows = 64;
    for (int p = 0; p < pages; ++p) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 16);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, x0, 56);
        cairo_show_text(cr, ("Cabled Yoke Chart " + std::to_string(p + 1) + " of " + std::to_string(pages)).c_str());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const std::uint32_t roll = noise.next() % 100;
                if (roll < 18) {
                    const double shades[3][3] = {{0.85, 0.35, 0.3}, {0.35, 0.55, 0.85}, {0.95, 0.8, 0.3}};
                    const auto& s = shades[roll % 3];
                    cairo_set_source_rgb(cr, s[0], s[1], s[2]);
                    cairo_rectangle(cr, x0 + c * cell, y0 + r * cell, cell, cell);
                    cairo_fill(cr);
                } else if (roll < 30) {
                    cairo_set_source_rgb(cr, 0, 0, 0);
                    cairo_set_line_width(cr, 0.8);
                    if (roll % 2) {
                        cairo_arc(cr, x0 + (c + 0.5) * cell, y0 + (r + 0.5) * cell, cell * 0.3, 0, 6.2832);
                    } else {
                        cairo_move_to(cr, x0 + c * cell + 2, y0 + (r + 1) * cell - 2);
                        cairo_line_to(cr, x0 + (c + 1) * cell - 2, y0 + r * cell + 2);
                    }
                    cairo_stroke(cr);
                }
            }
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        for (int k = 0; k <= cols; ++k) {
            cairo_set_line_width(cr, k % 10 == 0 ? 1.0 : 0.3);
            cairo_move_to(cr, x0 + k * cell, y0);
            cairo_line_to(cr, x0 + k * cell, y0 + rows * cell);
            cairo_stroke(cr);
        }
        for (int k = 0; k <= rows; ++k) {
            cairo_set_line_width(cr, k % 10 == 0 ? 1.0 : 0.3);
            cairo_move_to(cr, x0, y0 + k * cell);
            cairo_line_to(cr, x0 + cols * cell, y0 + k * cell);
            cairo_stroke(cr);
        }
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 6);
        for (int r = 0; r < rows; ++r) {
            cairo_move_to(cr, x0 + cols * cell + 4, y0 + (rows - r) * cell - 2);
            cairo_show_text(cr, std::to_string(r + 1).c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) die("cairo could not write " + file.string());
    cairo_surface_destroy(surface);
}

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
    write_chart_pdf(source, 4);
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
