#pragma once
// Rendered pages of a pattern, kept as JPEG files in its cache folder. A page
// seen once at a scale bucket is answered from its file without the engine;
// within a bucket the first rendering wins, and nothing here ever replaces or
// removes a cache file.
#include <cstdint>
#include <string>

#include "error.hpp"
#include "storage.hpp"

namespace tf::pdf {

// Renders page `page` (0 for the first) of `pdf` at `scale` and stores its
// JPEG as `file`, all inside one engine session, so two renderings of the
// same page store one after the other. The file comes into being whole
// through a temporary sibling and a rename; a failure leaves nothing under
// its name. Failures: "Not found: pdf: {why}", "Not found: page {page}: {why}",
// "Not found: render: {why}", "IO error: {why}" (encoding or storing).
Status render_page_to_cache(const Path& pdf, std::uint32_t page, float scale, const Path& file);

// The page as "data:image/jpeg;base64,...": creates `cache_dir` if needed,
// answers the cached file when there is one (without the engine), else
// renders it into the cache first. A scale that is not a finite number above
// 0 fails with "Not found: render: {why}" even when a file of its bucket
// exists. Failures besides those of render_page_to_cache: "IO error: {why}"
// (the folder cannot be created, the file cannot be read back).
Result<std::string> page_data_url(const Path& pdf, const Path& cache_dir, std::uint32_t page, float scale);

}  // namespace tf::pdf
