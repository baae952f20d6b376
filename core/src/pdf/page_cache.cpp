#include "pdf/page_cache.hpp"

#include <optional>

#include "base64.hpp"
#include "decoder/jpeg_frame.hpp"
#include "decoder/requests.hpp"
#include "fd_io.hpp"
#include "paths.hpp"
#include "pdf/render_size.hpp"

namespace tf::pdf {
namespace {

// No page at the largest render size comes near this as a JPEG.
constexpr std::size_t kMaxPageJpegBytes = std::size_t{256} << 20;

// The cached page when its file is a whole JPEG; a missing file, a link, a
// FIFO, a folder or a damaged file all count as no page cached.
std::optional<std::string> cached_page(const Storage& storage, const Path& file) {
    auto opened = storage.open_read(file);
    if (!opened) return std::nullopt;
    auto bytes = read_whole_file(opened->get(), kMaxPageJpegBytes);
    if (!bytes) return std::nullopt;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!decoder::is_whole_jpeg(view)) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

Deferred<DataUrl> page_data_url(const Storage& storage, const Path& pdf, const Path& cache_dir,
                                  std::uint32_t page, float scale, std::chrono::steady_clock::time_point asked_at) {
    TF_TRY(storage.create_dir_all(cache_dir));
    // Checked before the cache is looked at: a bad scale falls into bucket 0,
    // which may hold a page rendered at a tiny good scale.
    TF_TRY(check_render_scale(scale));
    const Path file = paths::page_cache_file(cache_dir, page, scale_bucket(scale));
    // Read once; its Base64 is written straight into the answer.
    if (auto hit = cached_page(storage, file)) return DataUrl{"image/jpeg", std::move(*hit)};

    auto opened = storage.open_read(pdf);
    if (!opened) return fail(AppError::not_found("pdf: " + opened.error().detail()));
    // The pattern file names the pages' subject: its pages take turns on the
    // workers a pattern may hold, never on all of them.
    return decoder::page_jpeg(std::move(*opened), page, scale, pdf.native(), asked_at)
        .then([&storage, file](Result<std::string> jpeg) -> Result<DataUrl> {
            TF_TRY(jpeg);
            // Replaces whatever stood under the name (a link is replaced,
            // never written through); two renderings of one page each store
            // a whole file.
            TF_TRY(storage.write_atomic(file, *jpeg));
            return DataUrl{"image/jpeg", std::move(*jpeg)};
        });
}

}  // namespace tf::pdf
