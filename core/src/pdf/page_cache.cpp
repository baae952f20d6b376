#include "pdf/page_cache.hpp"

#include "base64.hpp"
#include "paths.hpp"
#include "pdf/engine.hpp"
#include "pdf/page_jpeg.hpp"
#include "pdf/render_size.hpp"

namespace tf::pdf {

Status render_page_to_cache(const Path& pdf, std::uint32_t page, float scale, const Path& file) {
    EngineSession session;
    auto doc = session.open(pdf);
    if (!doc) return fail(AppError::not_found("pdf: " + doc.error()));
    auto pg = doc->page(page);
    if (!pg) return fail(AppError::not_found("page " + std::to_string(page) + ": " + pg.error()));
    TF_TRY(check_render_scale(scale));
    const PixelSize size = render_size(pg->width_pt(), pg->height_pt(), scale);
    TF_TRY(check_render_size(size));
    auto image = pg->render(size);
    if (!image) return fail(AppError::not_found("render: " + image.error()));
    TF_TRY_ASSIGN(std::string jpeg, encode_page_jpeg(*image));
    // The same replacement as every record file: flushed before the rename,
    // so a crash never leaves an empty page under the cache name.
    return DiskStorage().write_atomic(file, jpeg);
}

Result<std::string> page_data_url(const Path& pdf, const Path& cache_dir, std::uint32_t page, float scale) {
    const DiskStorage disk;
    TF_TRY(disk.create_dir_all(cache_dir));
    // Checked before the cache is looked at: a bad scale falls into bucket 0,
    // which may hold a page rendered at a tiny good scale.
    TF_TRY(check_render_scale(scale));
    const Path file = paths::page_cache_file(cache_dir, page, scale_bucket(scale));
    if (!disk.exists(file)) TF_TRY(render_page_to_cache(pdf, page, scale, file));
    TF_TRY_ASSIGN(Bytes jpeg, disk.read(file));
    return data_url("image/jpeg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
}

}  // namespace tf::pdf
