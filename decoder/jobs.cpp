/*
 * Turns one decoded job and its descriptor into one Reply: run_job picks the handler by kind, and
 * each handler returns at its first failing step with the stage that failed. The PDF handlers go
 * through an EngineSession, so they take turns on the engine's lock, while the picture handlers
 * hand the descriptor to the image code. prepare_libraries has to run before the worker limits its
 * memory and enters its filter, because it makes the libraries do their first-use loading on a
 * tiny built-in page.
 */
#include "jobs.hpp"

#include <poppler.h>

#include "image/pattern_picture.hpp"
#include "image/vips_runtime.hpp"
#include "image/yarn_photo.hpp"
#include "pdf/engine.hpp"
#include "pdf/page_jpeg.hpp"

namespace tf::decoder {
namespace {

Reply failed(FailedAt at, std::string why) {
    Reply r;
    r.failed_at = at;
    r.why = std::move(why);
    // Cuts by bytes, so a long library message cannot push the reply past its limit for this
    // field.
    if (r.why.size() > kMaxWhyBytes) r.why.resize(kMaxWhyBytes);
    return r;
}

// Where the engine failed is where the job failed.
Reply failed(const pdf::EngineError& e) {
    using Kind = pdf::EngineError::Kind;
    switch (e.kind) {
    case Kind::Document: return failed(FailedAt::Document, e.why);
    case Kind::Page: return failed(FailedAt::Page, e.why);
    case Kind::Bitmap: return failed(FailedAt::Render, e.why);
    case Kind::OutOfMemory: return failed(FailedAt::OutOfMemory, e.why);
    }
    // Reached only if kind holds a value outside the enumerators, since each of those returns
    // above.
    return failed(FailedAt::Render, e.why);
}

Reply count_pages(Fd pdf) {
    // Declared before the document so that it is destroyed after it: the engine lock must outlast
    // everything opened through the session.
    pdf::EngineSession session;
    auto doc = session.open(std::move(pdf));
    if (!doc) return failed(doc.error());
    Reply r;
    // Saturates rather than wraps: 70,000 pages are answered as 65,535.
    r.count = doc->page_count();
    return r;
}

Reply page_jpeg(Fd pdf, std::uint32_t page, float scale) {
    pdf::EngineSession session;
    auto doc = session.open(std::move(pdf));
    if (!doc) return failed(doc.error());
    // Zero-based: in a document of 3 pages, 2 is the last and 3 fails as a Page error.
    auto pg = doc->page(page);
    if (!pg) return failed(pg.error());
    // The scale is checked before a size is computed from it, and the size before render, which
    // requires a checked one.
    if (auto drawable = pdf::check_render_scale(scale); !drawable)
        return failed(FailedAt::Render, drawable.error().why);
    const pdf::PixelSize size = pdf::render_size(pg->width_pt(), pg->height_pt(), scale);
    if (auto drawable = pdf::check_render_size(size); !drawable)
        return failed(FailedAt::Render, drawable.error().why);
    auto image = pg->render(size);
    if (!image) return failed(image.error());
    auto jpeg = pdf::encode_page_jpeg(*image);
    if (!jpeg) return failed(FailedAt::Encoding, jpeg.error().detail());
    Reply r;
    r.payload = std::move(*jpeg);
    return r;
}

Reply yarn_photo(Fd picture) {
    // Only lends the descriptor; picture still owns it during the call.
    auto photo = image::make_yarn_photo_from_file(picture.get());
    if (!photo) return failed(FailedAt::Picture, photo.error().detail());
    Reply r;
    r.payload.assign(photo->begin(), photo->end());
    return r;
}

// One page of text in a standard font that the file does not embed: drawing
// it loads fontconfig's configuration and caches and poppler's font tables.
constexpr std::string_view kWarmUpPdf =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R\n"
    "  /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
    "4 0 obj << /Length 38 >> stream\nBT /F1 12 Tf 8 30 Td (Tallyfold) Tj ET\nendstream endobj\n"
    "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

}  // namespace

Reply run_job(const Job& job, Fd input) {
    switch (job.kind) {
    case JobKind::PageCount: return count_pages(std::move(input));
    case JobKind::PageJpeg: return page_jpeg(std::move(input), job.page, job.scale);
    case JobKind::YarnPhoto: return yarn_photo(std::move(input));
    case JobKind::PatternPicture: return image::check_pattern_picture(std::move(input));
    }
    return failed(FailedAt::Document, "unknown job");
}

void prepare_libraries() {
    (void)image::ensure_vips();
    // Wraps the constant without copying it, which works because its storage lasts as long as the
    // process.
    GBytes* bytes = g_bytes_new_static(kWarmUpPdf.data(), kWarmUpPdf.size());
    // Kept for the worker's life: poppler keeps its tables (read from its
    // data folders) only while a document is open.
    static PopplerDocument* const warm_up = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    if (warm_up) {
        if (PopplerPage* page = poppler_document_get_page(warm_up, 0)) {
            // The page is 72 points square, so 72 pixels a side show it whole at one pixel per
            // point, with no scaling.
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 72, 72);
            cairo_t* cr = cairo_create(surface);
            poppler_page_render(page, cr);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            g_object_unref(page);
        }
    }
    g_bytes_unref(bytes);
    (void)pdf::encode_page_jpeg(pdf::RgbImage{1, 1, {255, 255, 255}});
}

}  // namespace tf::decoder
