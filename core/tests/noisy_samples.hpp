#pragma once
// Content that does not compress: bytes of noise, and pictures of noise,
// whose JPEG is about as large as a picture's gets. The same for a seed.
#include <vips/vips.h>

#include <random>
#include <string>

#include "image/vips_runtime.hpp"
#include "support.hpp"

namespace tf::test {

inline std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// A PNG of side x side pixels of noise.
inline Bytes noisy_picture(int side, unsigned seed) {
    EXPECT_TRUE(image::ensure_vips());
    const std::string rgb = noise(static_cast<std::size_t>(side) * side * 3, seed);
    image::ImagePtr img(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), side, side, 3, VIPS_FORMAT_UCHAR));
    void* buf = nullptr;
    std::size_t len = 0;
    EXPECT_EQ(vips_image_write_to_buffer(img.get(), ".png", &buf, &len, nullptr), 0) << vips_error_buffer();
    Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    g_free(buf);
    return out;
}

}  // namespace tf::test
