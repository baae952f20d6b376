#pragma once
// How big a rendered page is and which cache file holds it. The arithmetic
// is done in 32-bit floating point on purpose: cache files already on disk
// were named by it (10 x 1.4 is 14 in single precision, 13 in double), and
// the pixel sizes must come out the same for every caller.
#include <cstdint>
#include <expected>
#include <string>

#include "error.hpp"

namespace tf::pdf {

// Pages are rendered at 96 pixels per inch times the scale; PDF sizes are in
// points, 72 to the inch.
inline constexpr float pixels_per_inch = 96.0f;
inline constexpr float points_per_inch = 72.0f;

// A bitmap past either limit is refused before anything is allocated: a large
// page at a large scale would otherwise take gigabytes.
inline constexpr std::int32_t max_render_side = 32767;
inline constexpr std::int64_t max_render_pixels = std::int64_t{1} << 28;

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Fraction dropped; below 0 or not a number gives 0, past the top gives the top.
std::uint32_t saturating_u32(float x);
// Halves rounded away from zero; not a number gives 0, past either end gives that end.
std::int32_t rounded_i32(float x);

// Ten times the scale without its fraction: 1.2, 1.25 and 1.29 share bucket 12.
std::uint32_t scale_bucket(float scale);

// The bitmap for a page of width_pt x height_pt points (as the page is shown,
// its rotation applied) at this scale. The width follows from the scale; the
// height keeps the page's proportions.
PixelSize render_size(float width_pt, float height_pt, float scale);

// Why a page is not drawn at a scale or into a bitmap: a scale that is not a
// finite number above 0, an empty bitmap, one past the limits. Where it
// surfaces as the program's error, it is "Not found: render: {why}".
struct RenderRefusal {
    std::string why;
    operator AppError() const { return AppError::not_found("render: " + why); }
};
Expected<void, RenderRefusal> check_render_scale(float scale);
Expected<void, RenderRefusal> check_render_size(PixelSize size);

}  // namespace tf::pdf
