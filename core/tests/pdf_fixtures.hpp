#pragma once
// PDF files made at test time: three US Letter pages drawn with cairo, and
// single pages written object by object where a test needs a key that cairo
// never writes (a page rotation, an annotation, an encryption dictionary).
#include <filesystem>
#include <string>
#include <vector>

namespace tf::test {

// Three US Letter pages (612 x 792 points), each with one filled square of
// 72 points whose top-left corner is 72 points from the page's top and left:
// red, green and blue. Nothing else is drawn; the pages are transparent.
void write_letter_pages(const std::filesystem::path& file);

// `count` US Letter pages, each a grid of small squares in a colour of its
// own: pages that take the engine a few milliseconds each.
void write_grid_pages(const std::filesystem::path& file, int count);

// One page with the given MediaBox ("0 0 612 792"), extra keys for its page
// dictionary and content stream. Extra objects are numbered from 5 on; the
// trailer gains trailer_keys.
std::string one_page_pdf(const std::string& media_box, const std::string& page_keys, const std::string& content,
                         const std::vector<std::string>& extra_objects = {}, const std::string& trailer_keys = "");

// A US Letter page turned a quarter clockwise (/Rotate 90) with a red
// 72-point square in the corner at the bottom left of the unturned page.
std::string rotated_page_pdf();
// An A4 page (595.28 x 841.89 points) whose only content is a square
// annotation filled blue over 100..200 points in both directions.
std::string a4_annotated_pdf();
// A page behind the standard security handler with a user password that is
// not empty.
std::string encrypted_pdf();
// A PDF header followed by no document at all.
std::string damaged_pdf();
// Pages poppler cannot draw whole, from files of a few hundred kilobytes at
// most; each is drawn over the whole US Letter page. `extra_content` is
// drawn after it (a red square, say, to show that the rest still draws).
//
// A side x side RGB image of one grey, Flate-compressed: drawing it takes a
// surface of side x side x 4 bytes.
std::string flate_image_pdf(int side, const std::string& extra_content = "");
// A function-based shading sampled side x side times: past 8,947 a side its
// samples pass what poppler allocates, and it draws nothing.
std::string sampled_shading_pdf(int side, const std::string& extra_content = "");
// A JPEG 2000 image whose code stream claims side x side grey pixels but
// holds the data of 16 x 16.
std::string jpeg2000_image_pdf(int side, const std::string& extra_content = "");
// A width x height RGB image of one grey, Flate-compressed, in a band
// across the page (cairo makes no surface wider or taller than 32,767
// pixels for it), and with `with_text` a line of text above it in a
// standard font.
std::string wide_image_pdf(int width, int height, bool with_text);

// Pages poppler reports an error on and draws anyway, and what it reports;
// each page is blank otherwise, so what it draws is white.
struct ReportedPage {
    const char* what;
    std::string pdf;
};
std::vector<ReportedPage> pages_with_reported_errors();

// A small PNG image.
void write_png(const std::filesystem::path& file);

}  // namespace tf::test
