/*
 * Builds small PDFs and one PNG for tests, either drawn by cairo into a file or assembled as text
 * and returned as a string. Apart from the damaged one, the strings come from one_page_pdf, which
 * lays out catalog, page tree, page and content stream as objects 1 to 4, appends the caller's
 * objects from 5 on and writes a cross-reference table from the offsets it noted. Large images and
 * shading samples come from deflated_run, so a huge raw size takes little room in the file. The
 * functions share no state.
 */
#include "pdf_fixtures.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <vips/vips.h>
#include <zlib.h>

#include <stdexcept>

#include "image/vips_runtime.hpp"

namespace tf::test {

namespace {

// US Letter pages drawn by `draw` into a PDF at `file`.
template <class Draw>
void write_cairo_pdf(const std::filesystem::path& file, Draw draw) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the document, so the status is read only after it; an
    // earlier check would miss a failure in those last writes. Cairo keeps the first error on the
    // surface, so this one check also covers the drawing. The status must be taken before the
    // surface is destroyed.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw std::runtime_error("cairo could not write " + file.string());
}

}  // namespace

void write_letter_pages(const std::filesystem::path& file) {
    write_cairo_pdf(file, [](cairo_t* cr) {
        const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const auto& c : colours) {
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
            // Cairo counts from the top left with y downwards, so the square lies 72 points in
            // from the page's top and left edges.
            cairo_rectangle(cr, 72, 72, 72, 72);
            cairo_fill(cr);
            cairo_show_page(cr);
        }
    });
}

void write_grid_pages(const std::filesystem::path& file, int count) {
    write_cairo_pdf(file, [count](cairo_t* cr) {
        for (int page = 0; page < count; ++page) {
            // The three remainders run through 0..2, 0..4 and 0..6, so each channel stays within
            // 0..1 and a colour comes back only after 3 * 5 * 7 = 105 pages. Page 0 is black; page
            // 8 gives 2/2, 3/4 and 1/6.
            cairo_set_source_rgb(cr, (page % 3) / 2.0, (page % 5) / 4.0, (page % 7) / 6.0);
            // The 60 x 45 squares gather in one path that a single fill paints. The last column
            // ends at 36 + 44 * 12 + 9 = 573 and the last row at 36 + 59 * 12 + 9 = 753, inside
            // the 612 x 792 page.
            for (int row = 0; row < 60; ++row)
                for (int col = 0; col < 45; ++col) cairo_rectangle(cr, 36 + col * 12, 36 + row * 12, 9, 9);
            cairo_fill(cr);
            cairo_show_page(cr);
        }
    });
}

std::string one_page_pdf(const std::string& media_box, const std::string& page_keys, const std::string& content,
                         const std::vector<std::string>& extra_objects, const std::string& trailer_keys) {
    // An object's number is its index plus one, and the references between these four are written
    // out by hand, so their order must not change. The first extra object lands at index 4 and
    // becomes object 5.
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
        // The offset is taken before the object is appended, so it points at the first digit of "k
        // 0 obj", as the cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so both this count and /Size are one more than the
    // number of objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        std::string num = std::to_string(off);
        // Each entry must be exactly 20 bytes: ten digits of offset, a space, five of generation,
        // a space, the letter and a two-byte line end (here space and newline). Offset 9 becomes
        // 0000000009. The padding holds for offsets of at most ten digits.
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
    // 64 hex digits make 32 bytes, the length /O and /U have for this handler.
    const std::string hash32 = "<" + std::string(64, 'a') + ">";
    return one_page_pdf("0 0 612 792", "", "0 0 0 rg 72 72 72 72 re f",
                        {"<< /Filter /Standard /V 1 /R 2 /O " + hash32 + " /U " + hash32 + " /P -44 >>"},
                        "/Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
}

std::string damaged_pdf() { return "%PDF-1.4\nnothing of a document follows this line\n"; }

namespace {

std::string stream_object(const std::string& dict, const std::string& data) {
    // /Length counts the data alone; the line break before endstream is not part of it.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// `bytes` bytes of `value`, Flate-compressed a megabyte at a time.
std::string deflated_run(std::uint64_t bytes, unsigned char value) {
    // Zeroed allocator fields make zlib use its own malloc and free; deflateInit reads them, so
    // they must be set first.
    z_stream z{};
    deflateInit(&z, 9);
    const std::string chunk(std::size_t{1} << 20, static_cast<char>(value));
    std::string out, buffer(std::size_t{1} << 16, '\0');
    for (std::uint64_t left = bytes;;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        left -= n;
        // The input is one repeated value, so the same megabyte is offered again on each pass. The
        // cast only satisfies zlib's non-const pointer; deflate does not write to its input.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        z.avail_in = static_cast<uInt>(n);
        // The last chunk carries Z_FINISH. For 5000 * 5000 * 3 = 75,000,000 bytes that is the 72nd
        // pass, with 551,104 bytes left. A run of 0 bytes finishes on its first pass as a valid
        // empty stream.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // A full output buffer means deflate may hold more, so it is called again. When finishing,
        // the loop goes on until Z_STREAM_END, without which the stream would lack its end.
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
    // An image fills the unit square, so the matrix stretches it over the page. The q and Q around
    // it undo that scale, and extra_content draws in plain page points.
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
    // The shading is object 5 and its function object 6, following their order in the list.
    // /Matrix maps the domain 0..1 onto the page, and each sample is three bytes of 0x80, a middle
    // grey.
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
    // Released before the result is checked, so the failing path does not leak the image.
    g_object_unref(grey);
    if (rc != 0) throw std::runtime_error("libvips could not write JPEG 2000");
    std::string jp2(static_cast<char*>(buf), len);
    g_free(buf);
    // The size (SIZ) segment: marker, length, capabilities, then width,
    // height, two offsets and the tile's width and height, 32 bits each.
    const std::size_t siz = jp2.find("\xff\x51");
    if (siz == std::string::npos) throw std::runtime_error("no SIZ segment");
    auto put = [&](std::size_t at, std::uint32_t v) {
        // Writes big-endian, as the format stores its numbers: 20000 (0x4E20) becomes 00 00 4E 20.
        for (int k = 0; k < 4; ++k) jp2[at + k] = static_cast<char>(v >> (24 - 8 * k));
    };
    // Counted from the marker, width and height sit at 6 and 10, the two offsets at 14 and 18, and
    // the tile size at 22 and 26. The tile grows along with the image so that one tile still
    // covers it all.
    for (std::size_t at : {siz + 6, siz + 10, siz + 22, siz + 26}) put(at, static_cast<std::uint32_t>(side));
    // The JP2 header box says the same.
    if (const std::size_t ihdr = jp2.find("ihdr"); ihdr != std::string::npos) {
        // The four letters of the box type come first, then height and width; both get the same
        // value, so their order does not matter here.
        put(ihdr + 4, static_cast<std::uint32_t>(side));
        put(ihdr + 8, static_cast<std::uint32_t>(side));
    }
    const std::string s = std::to_string(side);
    return image_page("/Type /XObject /Subtype /Image /Width " + s + " /Height " + s +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
                      jp2, extra_content);
}

std::string wide_image_pdf(int width, int height, bool with_text) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return one_page_pdf("0 0 612 792", "/Resources << /XObject << /I 5 0 R >> /Font << /F1 6 0 R >> >>",
                        "q 612 0 0 8 0 400 cm /I Do Q" +
                            std::string(with_text ? " BT /F1 24 Tf 72 700 Td (Row 1: k2, p2) Tj ET" : ""),
                        {stream_object("/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                                           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                       deflated_run(std::uint64_t(width) * height * 3, 0x40)),
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::vector<ReportedPage> pages_with_reported_errors() {
    // A TrueType font whose embedded file is no font: poppler's cairo output
    // cannot load it ("failed to load truetype font" and a line break), and
    // the text in it is left out.
    std::string widths;
    for (int k = 32; k <= 126; ++k) widths += " 500";
    // The length is given because the bytes include zeros, at which a plain C string would stop.
    // With the 60 bytes added next the data is 64 long, matching /Length1.
    std::string not_a_font("\x00\x01\x00\x00", 4);
    for (int k = 0; k < 60; ++k) not_a_font += static_cast<char>(k);
    const std::vector<std::string> broken_font = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 32 /LastChar 126 /Widths [" + widths +
            " ] /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
        stream_object("/Length1 64", not_a_font)};
    // A content stream whose Length runs past its end (written in as many
    // bytes, so the cross-reference table still holds).
    std::string long_length = one_page_pdf("0 0 612 792", "", "0 0 m");
    // "0 0 m" is five bytes long. The pattern's trailing space is overwritten by the second 9,
    // which keeps the offsets after it true; the ">>" that follows still ends the number.
    long_length.replace(long_length.find("/Length 5 "), 10, "/Length 99");
    return {
        {"a graphics state its resources lack", one_page_pdf("0 0 612 792", "", "/GS0 gs")},
        {"an unknown operator", one_page_pdf("0 0 612 792", "", "1 2 frobnicate")},
        {"white text in a font its resources lack",
         one_page_pdf("0 0 612 792", "", "BT /F9 12 Tf 1 1 1 rg 72 700 Td (Hi) Tj ET")},
        {"a stream Length past the stream's end", long_length},
        {"text in an embedded TrueType font that is no font",
         one_page_pdf("0 0 612 792", "/Resources << /Font << /F1 5 0 R >> >>", "BT /F1 24 Tf 72 700 Td (Hi) Tj ET",
                      broken_font)},
        // 12000 x 12000 samples of three bytes pass what poppler allocates
        // for a function, so the shading is left out.
        {"a shading of 12000x12000 samples", sampled_shading_pdf(12000)},
    };
}

void write_png(const std::filesystem::path& file) {
    // A new image surface starts zeroed, so the picture is 8 x 8 black pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) throw std::runtime_error("cairo could not write " + file.string());
}

}  // namespace tf::test
