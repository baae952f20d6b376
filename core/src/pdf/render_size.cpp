#include "pdf/render_size.hpp"

#include <cmath>
#include <string>

namespace tf::pdf {

std::uint32_t saturating_u32(float x) {
    if (std::isnan(x) || x <= 0.0f) return 0;
    // 4294967296 is the first float the type cannot hold; 4294967040 is the last it can.
    if (x >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(x);
}

std::int32_t rounded_i32(float x) {
    if (std::isnan(x)) return 0;
    const float r = std::round(x);
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

std::uint32_t scale_bucket(float scale) { return saturating_u32(scale * 10.0f); }

PixelSize render_size(float width_pt, float height_pt, float scale) {
    const std::uint32_t target = saturating_u32(scale * width_pt * pixels_per_inch / points_per_inch);
    // The target is taken as a signed number, as the bitmap's sizes are; a
    // saturated one turns negative and is refused as an empty bitmap.
    const float factor = static_cast<float>(static_cast<std::int32_t>(target)) / width_pt;
    return {rounded_i32(width_pt * factor), rounded_i32(height_pt * factor)};
}

Expected<void, RenderRefusal> check_render_scale(float scale) {
    if (!std::isfinite(scale) || scale <= 0.0f)
        return std::unexpected(RenderRefusal{"the scale must be a finite number above 0"});
    return {};
}

Expected<void, RenderRefusal> check_render_size(PixelSize size) {
    const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (size.width <= 0 || size.height <= 0)
        return std::unexpected(RenderRefusal{"no page can be drawn at " + dims + " pixels"});
    if (size.width > max_render_side || size.height > max_render_side ||
        std::int64_t{size.width} * size.height > max_render_pixels)
        return std::unexpected(RenderRefusal{dims + " pixels is more than the limit of " +
                                             std::to_string(max_render_side) + " pixels a side and " +
                                             std::to_string(max_render_pixels) + " pixels in all"});
    return {};
}

}  // namespace tf::pdf
