#pragma once
// The yarn photo: any PNG or JPEG picture turned into the square JPEG that
// the stash keeps beside a yarn. Touches no disk; the caller stores the bytes.
#include <cstdint>
#include <span>

#include "error.hpp"
#include "storage.hpp"

namespace tf::image {

inline constexpr int kYarnPhotoMaxSide = 800;
inline constexpr int kYarnPhotoQuality = 85;
// Decoded pixels (width x height x channels x bytes per sample, after a
// large JPEG's shrink on load), or a JPEG's coefficient buffers when it
// comes in several scans, above this are refused from the header, before
// any pixel is decoded.
inline constexpr std::uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;
// What decoding a picture takes beside a whole-picture buffer (an interlaced
// PNG's pixels, a JPEG's coefficients in several scans), in a worker whose
// budget is kMaxDecodedBytes: such a buffer and this must fit together.
inline constexpr std::uint64_t kWholePictureWorkBytes = 160ull * 1024 * 1024;

// The centred square of the picture (an odd surplus leaves the extra column
// on the right, the extra row at the bottom), scaled down with a 3-lobe
// Lanczos filter to kYarnPhotoMaxSide when larger and never enlarged (a
// JPEG at least four times that side is first decoded at a half, a
// quarter or an eighth of its size by the JPEG decoder); 8-bit
// grey for a grey picture, 8-bit RGB otherwise; alpha dropped without
// blending (a transparent pixel keeps its colour); pixels in stored order
// (an orientation tag is not applied); no metadata; JPEG at quality 85.
//
// The format is told by the content alone. Anything but a readable PNG or
// JPEG is "IO error: <reason>": one whose image data is missing or wrong
// (rows a PNG lacks, a wrong checksum of its compressed data, a JPEG scan
// cut short) included, one only slightly off (bytes between JPEG markers,
// an unknown JFIF version, no end marker after whole scans) not. So is a
// picture above kMaxDecodedBytes, or one decoded whole whose buffer and
// kWholePictureWorkBytes pass it. The same bytes get the same answer every
// time; nothing of an earlier picture is in it.
// Safe to call from several threads at once.
Result<Bytes> make_yarn_photo(std::span<const std::uint8_t> picture);

}  // namespace tf::image
