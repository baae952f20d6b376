#pragma once
// An image pattern looked at before it is taken: the web view shows it at
// its full size, so its decoded size must stay under the cap that yarn
// photos keep. Only the header is read.
#include "decoder/protocol.hpp"
#include "fd_io.hpp"

namespace tf::image {

// The picture's width and height from its header, priced at no less than the
// four bytes per pixel a web view decodes it to (more where its samples are
// wider): answered as it is when that stays within kMaxDecodedBytes, refused
// ("the picture is WxH pixels and would need N MiB decoded, more than the
// 512 MiB allowed") when it does not, or with the library's text when the
// header does not read.
decoder::Reply check_pattern_picture(Fd picture);

}  // namespace tf::image
