#pragma once
// What the core asks of its decoder workers, with the answers checked and
// every failure in the frame its caller answers with. The core opens each
// file itself, under the storage's rules, and hands over only the open
// descriptor; nothing the workers answer is written anywhere by them.
//
// Each answer is deferred (deferred.hpp): no thread waits while a worker
// decodes. Jobs of one `subject` (a pattern's file, a yarn) run one after
// the other, so one pattern's pages cannot take every worker.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "deferred.hpp"
#include "error.hpp"
#include "fd_io.hpp"
#include "storage.hpp"

namespace tf::decoder {

// A picture file larger than this is refused before it is handed over. The
// worker reads a photo whole and refuses, unread, one larger than its budget
// can decode (image::kMaxPhotoFileBytes); of an image pattern it reads the
// header.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{512} << 20;

// The pages of the PDF at `pdf`, opened through `storage` (counts past 65,535
// are 65,535). Failures: "Not found: pdf load: {why}", also when the file
// cannot be opened or the count runs past the budgets.
Deferred<std::uint16_t> count_pages(const Storage& storage, const Path& pdf);

// Page `page` (0 for the first) of the open PDF drawn at `scale` and encoded
// as the page cache keeps it; `asked_at` places it among the other pages of
// its pattern (pool.hpp). Failures: "Not found: pdf: {why}", "Not found:
// page {page}: {why}", "Not found: render: {why}" (past a budget included),
// "IO error: {why}" (the encoder).
Deferred<std::string> page_jpeg(Fd pdf, std::uint32_t page, float scale, std::string subject,
                                std::chrono::steady_clock::time_point asked_at);

// Bytes as a file in memory: the worker reads every picture from a
// descriptor.
Result<Fd> picture_in_memory(std::span<const std::uint8_t> bytes);

// The yarn photo of a PNG or JPEG picture, an open regular file. Failures:
// "IO error: {why}", past a budget included, and a file larger than
// kMaxPictureFileBytes, refused unread.
Deferred<Bytes> yarn_photo(Fd picture, std::string subject);

// Whether an image pattern (PNG or JPEG) may be shown: its header read, its
// decoded size within the cap. Failures: "IO error: {why}" ("the picture is
// ... and would need N MiB decoded, ..."), past a budget included.
Deferred<void> check_pattern_picture(Fd picture, std::string subject);

}  // namespace tf::decoder
