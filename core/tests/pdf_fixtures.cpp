#include "pdf_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <stdexcept>

namespace tf::test {

void write_letter_pages(const std::filesystem::path& file) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : colours) {
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_rectangle(cr, 72, 72, 72, 72);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw std::runtime_error("cairo could not write " + file.string());
}

std::string one_page_pdf(const std::string& media_box, const std::string& page_keys, const std::string& content,
                         const std::vector<std::string>& extra_objects, const std::string& trailer_keys) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + media_box + "] /Contents 4 0 R " + page_keys + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), extra_objects.begin(), extra_objects.end());
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        std::string num = std::to_string(off);
        pdf += std::string(10 - num.size(), '0') + num + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_keys +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string rotated_page_pdf() { return one_page_pdf("0 0 612 792", "/Rotate 90", "1 0 0 rg 0 0 72 72 re f"); }

std::string a4_annotated_pdf() {
    return one_page_pdf("0 0 595.28 841.89", "/Annots [5 0 R]", "",
                        {"<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [0 0 1] /IC [0 0 1] >>"});
}

std::string encrypted_pdf() {
    const std::string hash32 = "<" + std::string(64, 'a') + ">";
    return one_page_pdf("0 0 612 792", "", "0 0 0 rg 72 72 72 72 re f",
                        {"<< /Filter /Standard /V 1 /R 2 /O " + hash32 + " /U " + hash32 + " /P -44 >>"},
                        "/Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
}

std::string damaged_pdf() { return "%PDF-1.4\nnothing of a document follows this line\n"; }

void write_png(const std::filesystem::path& file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw std::runtime_error("cairo could not write " + file.string());
}

}  // namespace tf::test
