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
// A small PNG image.
void write_png(const std::filesystem::path& file);

}  // namespace tf::test
