#pragma once
// Rendered pages of a pattern, kept as JPEG files in its cache folder. A page
// seen once at a scale bucket is answered from its file without a decoder;
// within a bucket the first rendering wins.
//
// The folder, its files and the pattern file are reached through the
// workspace's storage and its rules: a link at the cache folder, at a cached
// page or at the pattern file is never followed. A cache file is answered
// only when it is a regular file holding one whole JPEG; anything else in
// its place is rendered anew and replaced.
#include <chrono>
#include <cstdint>
#include <string>

#include "deferred.hpp"
#include "base64.hpp"
#include "error.hpp"
#include "storage.hpp"

namespace tf::pdf {

// The page as "data:image/jpeg;base64,...": creates `cache_dir` if needed,
// answers the cached file when there is one, else renders page `page` (0 for
// the first) of `pdf` at `scale` on a decoder worker and stores its JPEG as a
// whole file (a temporary sibling renamed over the name). A scale that is
// not a finite number above 0 fails with "Not found: render: {why}" even when
// a file of its bucket exists. Failures: "IO error: {why}" (the folder, the
// store), "Not found: pdf: {why}" (the pattern file cannot be opened or
// loaded), "Not found: page {page}: {why}", "Not found: render: {why}".
// The answer comes once the page is drawn and stored; `storage` must live
// until then. `asked_at` is when the page was asked for: pages of one
// pattern are drawn in that order (decoder/pool.hpp). Pages rendered into
// one `cache_dir` are answered in the order their drawings came back, each
// once the ones before it have been answered, whatever their stores take;
// a cached page and other folders' pages wait for none of them.
Deferred<DataUrl> page_data_url(const Storage& storage, const Path& pdf, const Path& cache_dir, std::uint32_t page,
                                float scale,
                                std::chrono::steady_clock::time_point asked_at = std::chrono::steady_clock::now());

}  // namespace tf::pdf
