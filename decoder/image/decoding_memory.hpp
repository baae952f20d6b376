#pragma once
// What decoding a picture holds in the worker, priced from its header and
// its markers before any pixel is decoded: a picture whose decode would pass
// the worker's memory budget is refused with what it would need, the same
// answer every time, rather than running out of memory wherever the
// allocator happens to fail first.
#include <cstdint>
#include <optional>
#include <span>

#include "decoder/jpeg_frame.hpp"
#include "error.hpp"

namespace tf::image {

// Decoded pixels (width x height x channels x bytes per sample, after a
// large JPEG's shrink on load) above this are refused from the header,
// before any pixel is decoded. It is also the worker's memory budget
// (decoder::Limits), which what a decode holds must fit.
inline constexpr std::uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;
// The least that decoding a picture takes beside what it holds (the
// picture's bytes, a whole-picture buffer such as an interlaced PNG's
// pixels or a JPEG's coefficients in several scans, the JPEG marker
// segments its decoder keeps): its threads with their stacks and strips,
// the allocator's arenas. Very wide pictures take more (decoding_work_bytes).
inline constexpr std::uint64_t kDecodingWorkBytes = 160ull * 1024 * 1024;
// The largest picture file the worker reads for a photo: one this size and
// the work around its decode fit the budget together.
inline constexpr std::uint64_t kMaxPhotoFileBytes = kMaxDecodedBytes - kDecodingWorkBytes;

// A JPEG of `file_bytes`, decoded `shrink` times smaller a side; its frame
// and markers as read by read_jpeg_frame and tally_jpeg_markers. Refused:
// "the picture is a JPEG [in several scans] of WxH pixels and would need N
// MiB to decode, more than the 512 MiB allowed".
Status check_jpeg_decoding_memory(std::uint64_t file_bytes, const std::optional<decoder::JpegFrame>& frame,
                                  const decoder::JpegMarkerTally& markers, int shrink);

// A PNG, from its header. Refused: "the picture is an interlaced PNG of WxH
// pixels and would need N MiB to decode, ...", or "a PNG of ..." for one
// held row by row.
Status check_png_decoding_memory(std::span<const std::uint8_t> png);

}  // namespace tf::image
