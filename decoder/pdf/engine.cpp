#include "pdf/engine.hpp"

#include <cairo.h>
#include <dlfcn.h>
#include <poppler.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <optional>

namespace tf::pdf {
namespace detail {
void GObjectUnref::operator()(void* object) const {
    if (object) g_object_unref(object);
}
}  // namespace detail

namespace {

// Created on first use and never destroyed: a session may still be ending
// on another thread while the worker exits.
std::mutex& engine_lock() {
    static std::mutex lock;
    return lock;
}

struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

std::unexpected<EngineError> failed(EngineError::Kind kind, std::string why) {
    return std::unexpected(EngineError{kind, std::move(why)});
}

// What tells one file, unchanged, from any other. While the kept document
// holds its file open, no other file can take its device and inode numbers,
// and any write to it or change of it moves its change time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The kernel stamps change times from a clock that moves in ticks of a few
// milliseconds: a file changed again within its last change's tick would
// keep that change time. A file changed this recently is not kept.
constexpr std::int64_t kSettledNs = 100'000'000;

std::int64_t ns_of(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The identity of the file open at `fd`, when it has settled.
std::optional<FileIdentity> settled_identity(int fd) {
    struct stat st {};
    timespec now{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return std::nullopt;
    const std::int64_t changed = std::max(ns_of(st.st_ctim), ns_of(st.st_mtim));
    if (ns_of(now) - changed < kSettledNs) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, changed};
}

// The document the last session loaded, used only under the engine lock;
// it holds a reference of its own (GObject counts them).
struct KeptDocument {
    FileIdentity file;
    std::unique_ptr<void, detail::GObjectUnref> document;
};
std::optional<KeptDocument>& kept() {
    static std::optional<KeptDocument> document;
    return document;
}

// Whether every surface poppler asked cairo for while it drew a page was
// made. poppler passes over a surface cairo could not make (an image past
// cairo's size limit or the worker's memory) in silence and draws the rest:
// the page would look whole without that part, and be kept so in the page
// cache for good. Pages are drawn one at a time in a process (sessions take
// turns), so one page is watched at a time.
std::atomic<bool> watching{false};
std::atomic<bool> surface_failed{false};

void note_surface(cairo_surface_t* surface) {
    if (!watching.load(std::memory_order_acquire) || !surface) return;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) surface_failed.store(true, std::memory_order_release);
}

// Watches one page's drawing from its start to its end.
class WatchSurfaces {
public:
    WatchSurfaces() {
        surface_failed.store(false, std::memory_order_release);
        watching.store(true, std::memory_order_release);
    }
    ~WatchSurfaces() { watching.store(false, std::memory_order_release); }
    WatchSurfaces(const WatchSurfaces&) = delete;
    WatchSurfaces& operator=(const WatchSurfaces&) = delete;
    bool any_failed() const { return surface_failed.load(std::memory_order_acquire); }
};

// cairo's own words, and its own kind: a surface it could not make, for
// want of memory or past its size limit, is the page's want of memory.
std::unexpected<EngineError> cairo_failed(cairo_status_t status) {
    const bool no_surface = status == CAIRO_STATUS_NO_MEMORY || status == CAIRO_STATUS_INVALID_SIZE;
    return failed(no_surface ? EngineError::Kind::OutOfMemory : EngineError::Kind::Bitmap,
                  cairo_status_to_string(status));
}

std::string load_failure(const GError* e) {
    if (e && e->domain == POPPLER_ERROR) {
        switch (e->code) {
        case POPPLER_ERROR_ENCRYPTED: return "the document needs a password";
        case POPPLER_ERROR_DAMAGED:
        case POPPLER_ERROR_BAD_CATALOG:
        case POPPLER_ERROR_INVALID: return "not a PDF file or damaged";
        default: break;
        }
    }
    // The engine reads only the file handed to it, so a file error of its
    // own is a reading failure the system describes.
    if (e && e->domain == G_FILE_ERROR) return e->message;
    return "unknown error";
}

}  // namespace

EngineSession::EngineSession() : lock_(engine_lock()) {}
EngineSession::~EngineSession() = default;

Expected<Document, EngineError> EngineSession::open(Fd pdf) {
    const std::optional<FileIdentity> file = settled_identity(pdf.get());
    if (kept() && file && kept()->file == *file) return Document(g_object_ref(kept()->document.get()));
    kept().reset();
    GError* raw = nullptr;
    // The document takes the descriptor over, on failure as on success.
    PopplerDocument* loaded = poppler_document_new_from_fd(pdf.release(), nullptr, &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!loaded) return failed(EngineError::Kind::Document, load_failure(error.get()));
    if (file) kept().emplace(*file, std::unique_ptr<void, detail::GObjectUnref>(g_object_ref(loaded)));
    return Document(loaded);
}

void forget_kept_document() {
    std::lock_guard hold(engine_lock());
    kept().reset();
}

Document::Document(void* document) : doc_(document) {}

std::uint16_t Document::page_count() const {
    const int n = poppler_document_get_n_pages(static_cast<PopplerDocument*>(doc_.get()));
    return static_cast<std::uint16_t>(n < 0 ? 0 : n > UINT16_MAX ? UINT16_MAX : n);
}

Expected<Page, EngineError> Document::page(std::uint32_t index) const {
    auto* doc = static_cast<PopplerDocument*>(doc_.get());
    const int count = poppler_document_get_n_pages(doc);
    if (count <= 0 || index >= static_cast<std::uint32_t>(count))
        return failed(EngineError::Kind::Page, "page out of range");
    PopplerPage* page = poppler_document_get_page(doc, static_cast<int>(index));
    if (!page) return failed(EngineError::Kind::Page, "the page cannot be loaded");
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    return Page(page, w, h);
}

Page::Page(void* page, double width, double height) : page_(page), width_(width), height_(height) {}

Expected<RgbImage, EngineError> Page::render(PixelSize size) const {
    if (size.width <= 0 || size.height <= 0 || size.width > max_render_side || size.height > max_render_side)
        return failed(EngineError::Kind::Bitmap,
                      "no bitmap of " + std::to_string(size.width) + "x" + std::to_string(size.height) + " pixels");
    std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return cairo_failed(cairo_surface_status(surface.get()));
    {
        WatchSurfaces watch;
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr.get());
        // Each side stretched on its own, so the page fills the bitmap exactly
        // even where the rounded sizes differ slightly from its proportions.
        if (width_ > 0 && height_ > 0) {
            cairo_scale(cr.get(), size.width / width_, size.height / height_);
            poppler_page_render(static_cast<PopplerPage*>(page_.get()), cr.get());
        }
        // Drawing stopped part-way: what is there is not the page.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return cairo_failed(cairo_status(cr.get()));
        if (watch.any_failed()) return cairo_failed(CAIRO_STATUS_NO_MEMORY);
    }
    // What poppler only reported (a resource the page lacks, an operator
    // it does not know, a font it could not load) it worked around: the
    // page is answered as drawn, as other renderers show it.
    cairo_surface_flush(surface.get());

    RgbImage image{size.width, size.height, {}};
    try {
        image.rgb.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3);
    } catch (const std::bad_alloc&) {
        return failed(EngineError::Kind::OutOfMemory, "out of memory");
    }
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::uint8_t* out = image.rgb.data();
    for (std::int32_t y = 0; y < size.height; ++y) {
        // Each pixel is one native-endian 32-bit word, 0xXXRRGGBB.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::int32_t x = 0; x < size.width; ++x) {
            const std::uint32_t p = row[x];
            *out++ = static_cast<std::uint8_t>(p >> 16);
            *out++ = static_cast<std::uint8_t>(p >> 8);
            *out++ = static_cast<std::uint8_t>(p);
        }
    }
    return image;
}

}  // namespace tf::pdf

// Every surface poppler makes while it draws passes through here, so that a
// surface cairo could not make, which poppler passes over in silence, is
// seen. The worker's own definitions come before cairo's for the libraries
// it loads; these hand each call on to cairo.
extern "C" cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    using Create = cairo_surface_t* (*)(cairo_format_t, int, int);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "cairo_image_surface_create"));
    cairo_surface_t* surface = real(format, width, height);
    tf::pdf::note_surface(surface);
    return surface;
}

extern "C" cairo_surface_t* cairo_surface_create_similar(cairo_surface_t* other, cairo_content_t content, int width,
                                                          int height) {
    using Create = cairo_surface_t* (*)(cairo_surface_t*, cairo_content_t, int, int);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "cairo_surface_create_similar"));
    cairo_surface_t* surface = real(other, content, width, height);
    tf::pdf::note_surface(surface);
    return surface;
}
