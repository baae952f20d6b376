#pragma once
// The PDF engine (poppler): page counts and page rendering, run only inside
// a decoder worker, one engine session at a time in that process.
//
// An EngineSession holds the worker's engine lock from its start to its end;
// every document and page opened through it must be gone before it ends
// (the engine keeps the last document it opened itself, see open()).
// Opening a second session on a thread that holds one deadlocks.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "fd_io.hpp"
#include "pdf/render_size.hpp"

namespace tf::pdf {

// Packed rows of red, green, blue bytes, no padding: width * height * 3 bytes.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

namespace detail {
struct GObjectUnref {
    void operator()(void* object) const;
};
}  // namespace detail

// Why a document, a page or a bitmap failed: where, and in the engine
// layer's words, which the caller puts into its own frame ("pdf load: {}",
// "pdf: {}", ...).
struct EngineError {
    enum class Kind {
        Document,     // the file cannot be loaded as a PDF
        Page,         // the page is not in the document or cannot be loaded
        Bitmap,       // the page cannot be drawn into a bitmap
        OutOfMemory,  // drawing it ran out of memory
    };
    Kind kind;
    std::string why;
};

class Page {
public:
    // The page's size in points as it is shown, its own rotation applied.
    float width_pt() const { return static_cast<float>(width_); }
    float height_pt() const { return static_cast<float>(height_); }

    // The page drawn with its annotations and form fields on opaque white,
    // stretched to exactly size.width x size.height pixels. The size must have
    // passed check_render_size. A page for which cairo could not make a
    // surface anywhere (for want of memory or past its size limit), though
    // poppler draws on without that part, is OutOfMemory; one whose drawing
    // cairo stopped part-way is Bitmap, in cairo's words. Whatever poppler
    // only reported and worked around (a resource the page lacks, an
    // unknown operator, a font it could not load) is no failure: the page is
    // answered as drawn.
    Expected<RgbImage, EngineError> render(PixelSize size) const;

private:
    friend class Document;
    Page(void* page, double width, double height);
    std::unique_ptr<void, detail::GObjectUnref> page_;
    double width_;
    double height_;
};

class Document {
public:
    // Counts past 65,535 are reported as 65,535.
    std::uint16_t page_count() const;
    // Page `index`, 0 for the first; "page out of range" at or past the count.
    Expected<Page, EngineError> page(std::uint32_t index) const;

private:
    friend class EngineSession;
    // Takes over one reference to the document.
    explicit Document(void* document);
    std::unique_ptr<void, detail::GObjectUnref> doc_;
};

class EngineSession {
public:
    // Waits while another session is open anywhere in the process.
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Loads the PDF open at `pdf` (the document keeps the descriptor); the
    // file is never written. One the engine cannot load fails with its
    // reason (a password is needed; not a PDF file or damaged; an unknown
    // error). No password is ever tried.
    //
    // The last document loaded is kept for the next session: when `pdf` is
    // the same file, unchanged since, that document is answered again
    // (with the fonts it loaded) and `pdf` is closed. Another file lets the
    // kept document go before it is loaded.
    Expected<Document, EngineError> open(Fd pdf);

private:
    std::unique_lock<std::mutex> lock_;
};

// Lets the kept document go (its memory, and the file it holds open). Waits
// while a session is open.
void forget_kept_document();

}  // namespace tf::pdf
