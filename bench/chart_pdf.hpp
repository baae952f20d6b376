/*
 * Draws a synthetic multi-page PDF through one cairo context, painting each page back to front:
 * title, cells, grid lines, then row numbers. Cell contents come from a fixed-seed generator, so a
 * given page count yields the same chart in every run. A failed write ends the benchmark through
 * die.
 */
#pragma once
// The generated knitting chart the page benchmarks draw on.
#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>
#include <string>

#include "harness.hpp"

namespace tf::bench {

// A US Letter knitting chart per page: a 48 x 64 grid of 10-point cells,
// coloured cells and stitch symbols scattered over it, row numbers down the
// side and a title line, about what a designer's chart PDF holds.
inline void write_chart_pdf(const std::filesystem::path& file, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    // Created once, outside the page loop: the sequence runs on from page to page, so pages differ
    // from each other.
    Noise noise;
    const double x0 = 66, y0 = 80, cell = 10;
    const int cols = 48, rows = 64;
    for (int p = 0; p < pages; ++p) {
        // Set again on each page because the row numbers leave the context at 6 points and normal
        // weight.
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 16);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, x0, 56);
        cairo_show_text(cr, ("Cabled Yoke Chart " + std::to_string(p + 1) + " of " + std::to_string(pages)).c_str());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // One draw decides the whole cell: 0-17 fills it, 18-29 draws a symbol, and 30-99
                // leaves it blank. A roll of 7 takes shade 7 % 3 = 1; 21 is odd and gives a
                // circle, 22 a slash.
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
        // The grid follows the cells so that fills do not cover its lines.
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
            // Numbers climb from the bottom: row 1 has its baseline at 80 + 640 - 2 = 718, row 64
            // at 88.
            cairo_move_to(cr, x0 + cols * cell + 4, y0 + (rows - r) * cell - 2);
            cairo_show_text(cr, std::to_string(r + 1).c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing flushes the remaining output, so the status is read only afterwards, while the
    // surface reference is still held.
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) die("cairo could not write " + file.string());
    cairo_surface_destroy(surface);
}

}  // namespace tf::bench
