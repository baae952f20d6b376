#include "pdf_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <vips/vips.h>
#include <zlib.h>

#include <stdexcept>

#include "image/vips_runtime.hpp"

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

namespace {

std::string stream_object(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// `bytes` bytes of `value`, Flate-compressed a megabyte at a time.
std::string deflated_run(std::uint64_t bytes, unsigned char value) {
    z_stream z{};
    deflateInit(&z, 9);
    const std::string chunk(std::size_t{1} << 20, static_cast<char>(value));
    std::string out, buffer(std::size_t{1} << 16, '\0');
    for (std::uint64_t left = bytes;;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

std::string image_page(const std::string& image_dict, const std::string& data, const std::string& extra_content) {
    return one_page_pdf("0 0 612 792", "/Resources << /XObject << /I 5 0 R >> >>",
                        "q 612 0 0 792 0 0 cm /I Do Q " + extra_content, {stream_object(image_dict, data)});
}

}  // namespace

std::string flate_image_pdf(int side, const std::string& extra_content) {
    const std::string s = std::to_string(side);
    return image_page("/Type /XObject /Subtype /Image /Width " + s + " /Height " + s +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                      deflated_run(std::uint64_t(side) * side * 3, 0x40), extra_content);
}

std::string sampled_shading_pdf(int side, const std::string& extra_content) {
    const std::string s = std::to_string(side);
    return one_page_pdf(
        "0 0 612 792", "/Resources << /Shading << /S 5 0 R >> >>", "/S sh " + extra_content,
        {"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [612 0 0 792 0 0] /Function 6 0 R >>",
         stream_object("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [" + s + " " + s +
                           "] /BitsPerSample 8 /Filter /FlateDecode",
                       deflated_run(std::uint64_t(side) * side * 3, 0x80))});
}

std::string jpeg2000_image_pdf(int side, const std::string& extra_content) {
    if (!image::ensure_vips()) throw std::runtime_error("libvips did not start");
    VipsImage* grey = nullptr;
    if (vips_black(&grey, 16, 16, nullptr) != 0) throw std::runtime_error("vips_black failed");
    void* buf = nullptr;
    std::size_t len = 0;
    const int rc = vips_jp2ksave_buffer(grey, &buf, &len, nullptr);
    g_object_unref(grey);
    if (rc != 0) throw std::runtime_error("libvips could not write JPEG 2000");
    std::string jp2(static_cast<char*>(buf), len);
    g_free(buf);
    // The size (SIZ) segment: marker, length, capabilities, then width,
    // height, two offsets and the tile's width and height, 32 bits each.
    const std::size_t siz = jp2.find("\xff\x51");
    if (siz == std::string::npos) throw std::runtime_error("no SIZ segment");
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) jp2[at + k] = static_cast<char>(v >> (24 - 8 * k));
    };
    for (std::size_t at : {siz + 6, siz + 10, siz + 22, siz + 26}) put(at, static_cast<std::uint32_t>(side));
    // The JP2 header box says the same.
    if (const std::size_t ihdr = jp2.find("ihdr"); ihdr != std::string::npos) {
        put(ihdr + 4, static_cast<std::uint32_t>(side));
        put(ihdr + 8, static_cast<std::uint32_t>(side));
    }
    const std::string s = std::to_string(side);
    return image_page("/Type /XObject /Subtype /Image /Width " + s + " /Height " + s +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                      jp2, extra_content);
}

void write_png(const std::filesystem::path& file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw std::runtime_error("cairo could not write " + file.string());
}

}  // namespace tf::test
