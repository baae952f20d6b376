#pragma once
// The yarn photo: any PNG or JPEG picture turned into the square JPEG that
// the stash keeps beside a yarn. Touches no disk; the caller stores the bytes.
#include <cstdint>
#include <span>

#include "error.hpp"
#include "image/decoding_memory.hpp"
#include "storage.hpp"

namespace tf::image {

inline constexpr int kYarnPhotoMaxSide = 800;
inline constexpr int kYarnPhotoQuality = 85;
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
// cut short) included, one only slightly off (stray bytes before JPEG
// markers, an unknown JFIF version, no end marker after whole scans) not;
// stray bytes change neither the photo nor the answer. So is a picture
// above kMaxDecodedBytes, or one whose bytes, what its decoder keeps and
// kDecodingWorkBytes pass kMaxDecodedBytes together ("the picture is ...
// and would need N MiB to decode, more than the 512 MiB allowed"). The same
// bytes get the same answer every time; nothing of an earlier picture is in
// it. Safe to call from several threads at once.
Result<Bytes> make_yarn_photo(std::span<const std::uint8_t> picture);

// The same for the open picture file `picture`, read whole into the one
// buffer the decoder reads, a JPEG's missing end marker put back in place.
// A file larger than kMaxPhotoFileBytes is refused before it is read ("the
// picture file is N MiB, more than the 352 MiB a picture may be").
Result<Bytes> make_yarn_photo_from_file(int picture);

}  // namespace tf::image
