#pragma once
// The JPEG of a rendered page: baseline JFIF, Y, Cb and Cr each sampled 1x1
// (no chroma subsampling keeps thin chart lines and small symbols crisp),
// the standard tables at quality 75.
#include <string>

#include "error.hpp"
#include "pdf/engine.hpp"

namespace tf::pdf {

inline constexpr int page_jpeg_quality = 75;

// The encoded file's bytes; a failure is "IO error: {the encoder's message}".
Result<std::string> encode_page_jpeg(const RgbImage& image);

}  // namespace tf::pdf
