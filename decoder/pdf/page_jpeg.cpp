/*
 * Compresses a page's RGB pixels to JPEG in memory with TurboJPEG and copies the result into a
 * string. The compressor handle and the library's output buffer sit in unique_ptrs, so both are
 * released on success and failure alike.
 */
#include "pdf/page_jpeg.hpp"

#include <turbojpeg.h>

#include <memory>

namespace tf::pdf {
namespace {
struct TjDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TjFree {
    void operator()(unsigned char* buf) const { tjFree(buf); }
};
}  // namespace

Result<std::string> encode_page_jpeg(const RgbImage& image) {
    std::unique_ptr<void, TjDestroy> handle(tjInitCompress());
    if (!handle) return fail(AppError::io(tjGetErrorStr2(nullptr)));
    // Null with size zero makes TurboJPEG allocate the output itself.
    unsigned char* raw = nullptr;
    unsigned long size = 0;
    // No TJFLAG_PROGRESSIVE: a baseline file with the standard Huffman tables.
    const int rc = tjCompress2(handle.get(), image.rgb.data(), image.width, image.width * 3, image.height, TJPF_RGB,
                               &raw, &size, TJSAMP_444, page_jpeg_quality, 0);
    // Owned before rc is checked, so a buffer left by a failed call is freed too.
    std::unique_ptr<unsigned char, TjFree> buf(raw);
    if (rc != 0) return fail(AppError::io(tjGetErrorStr2(handle.get())));
    return std::string(reinterpret_cast<const char*>(buf.get()), size);
}

}  // namespace tf::pdf
