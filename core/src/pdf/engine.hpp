#pragma once
// The PDF engine: page counts and page rendering, one engine session at a
// time in the whole process.
//
// An EngineSession holds the process-wide engine lock from its start to its
// end; every document and page opened through it must be gone before it ends.
// Whatever must not interleave with another session's engine work (encoding
// the rendered page and storing it in the cache) is done while the session is
// still open. Opening a second session on a thread that holds one deadlocks.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "error.hpp"
#include "pdf/render_size.hpp"
#include "storage.hpp"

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

// Why a document, a page or a bitmap failed, as the engine layer describes
// it; the caller puts it into its own frame ("pdf load: {}", "pdf: {}", ...).
using Failure = std::string;

class Page {
public:
    // The page's size in points as it is shown, its own rotation applied.
    float width_pt() const { return static_cast<float>(width_); }
    float height_pt() const { return static_cast<float>(height_); }

    // The page drawn with its annotations and form fields on opaque white,
    // stretched to exactly size.width x size.height pixels. The size must have
    // passed check_render_size.
    std::expected<RgbImage, Failure> render(PixelSize size) const;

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
    std::expected<Page, Failure> page(std::uint32_t index) const;

private:
    friend class EngineSession;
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

    // Opens the PDF file for reading; the file is never written. A file that
    // cannot be opened fails with the system's message; one the engine cannot
    // load fails with its reason (a password is needed; not a PDF file or
    // damaged; an unknown error). No password is ever tried.
    std::expected<Document, Failure> open(const Path& pdf);

private:
    std::unique_lock<std::mutex> lock_;
};

// The number of pages of a PDF file, in a session of its own; a failure is
// "Not found: pdf load: {why}".
Result<std::uint16_t> page_count(const Path& pdf);

}  // namespace tf::pdf
