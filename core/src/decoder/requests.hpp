#pragma once
// What the core asks of its decoder workers, with the answers checked and
// every failure in the frame its caller answers with. The core opens each
// file itself, under the storage's rules, and hands over only the open
// descriptor; nothing the workers answer is written anywhere by them.
#include <cstdint>
#include <span>
#include <string>

#include "error.hpp"
#include "storage.hpp"

namespace tf::decoder {

// The pages of the PDF at `pdf`, opened through `storage` (counts past 65,535
// are 65,535). Failures: "Not found: pdf load: {why}", also when the file
// cannot be opened or the count runs past the budgets.
Result<std::uint16_t> count_pages(const Storage& storage, const Path& pdf);

// Page `page` (0 for the first) of the open PDF drawn at `scale` and encoded
// as the page cache keeps it. Failures: "Not found: pdf: {why}", "Not found:
// page {page}: {why}", "Not found: render: {why}" (past a budget included),
// "IO error: {why}" (the encoder).
Result<std::string> page_jpeg(const Fd& pdf, std::uint32_t page, float scale);

// The yarn photo of a PNG or JPEG picture. Failures: "IO error: {why}",
// past a budget included.
Result<Bytes> yarn_photo(std::span<const std::uint8_t> picture);

}  // namespace tf::decoder
