// Draws the application icon (a ball of yarn on a rounded tile with a row
// counter's tally marks) at every size the desktop asks for and writes
// <out>/<N>x<N>/apps/<name>.png. Run at build time; nothing is committed.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Only adds a closed path; the caller fills or strokes it. The arcs run clockwise from the top
// right corner, and cairo joins each to the one before with a straight line, which makes the
// sides. r may be at most half of w and of h, or the corners overlap.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, a line would run from any earlier current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool draw(int size, const std::string& file) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // Everything below is drawn on a 256 by 256 grid, line widths included. At size 16 the factor
    // is 0.0625, so the 240-unit tile comes out 15 pixels wide.
    cairo_scale(cr, size / 256.0, size / 256.0);

    // Tile.
    rounded_rect(cr, 8, 8, 240, 240, 52);
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 8, 0, 248);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.98, 0.93, 0.86);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.93, 0.84, 0.74);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this releases only the local one.
    cairo_pattern_destroy(bg);

    // Ball of yarn.
    const double cx = 112, cy = 132, r = 76;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.76, 0.29, 0.36);
    // The circle stays as the current path for the clip below. The save in between lets the
    // restore lift that clip; otherwise the loose end and the tally marks would be cut off.
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_set_line_width(cr, 8);
    for (int k = -3; k <= 3; ++k) {  // wound strands, one way...
        // The strands are centred on y = 60 to 204 in steps of 24. Their ends lie 4 units beyond
        // the circle, where the clip hides them.
        const double y = cy + k * 24;
        cairo_move_to(cr, cx - r - 4, y + 18);
        cairo_curve_to(cr, cx - r / 3, y - 26, cx + r / 3, y + 26, cx + r + 4, y - 18);
    }
    // One stroke for all the strands keeps the half-transparent colour even where they touch.
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.45, 0.12, 0.18, 0.45);
    cairo_set_line_width(cr, 6);
    for (int k = -2; k <= 2; ++k) {  // ...and across
        const double x = cx + k * 30;
        cairo_move_to(cr, x - 14, cy - r - 4);
        cairo_curve_to(cr, x + 20, cy - r / 3, x - 20, cy + r / 3, x + 14, cy + r + 4);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Loose end.
    cairo_set_source_rgb(cr, 0.76, 0.29, 0.36);
    cairo_set_line_width(cr, 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The start is (165.2, 185.2), just inside the ball's edge since 0.7 is a little under cos
    // 45°, so the thread joins the ball without a gap.
    cairo_move_to(cr, cx + r * 0.7, cy + r * 0.7);
    cairo_curve_to(cr, 200, 230, 220, 190, 226, 214);
    cairo_stroke(cr);

    // Tally marks of the row counter.
    cairo_set_source_rgb(cr, 0.30, 0.25, 0.24);
    cairo_set_line_width(cr, 11);
    for (int k = 0; k < 3; ++k) {
        cairo_move_to(cr, 178 + k * 20, 36);
        cairo_line_to(cr, 178 + k * 20, 98);
    }
    cairo_stroke(cr);

    cairo_destroy(cr);
    // A surface that could not be created is returned in an error state and its write fails, so
    // this check covers creation too.
    bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tallyfold-icon-art OUT_DIR NAME\n");
        return 2;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        // Directories that already exist are accepted; other failures throw.
        std::filesystem::create_directories(dir);
        if (!draw(size, dir + "/" + argv[2] + ".png")) {
            std::fprintf(stderr, "tallyfold-icon-art: cannot write %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
