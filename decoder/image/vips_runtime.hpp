#pragma once
// The image library as the decoder worker uses it: started once for the process, with
// its operation cache off and its worker threads bounded, so that a picture
// leaves nothing behind once its work is done. Internal to image/: no other
// part of the worker sees a libvips type.
#include <vips/vips.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace tf::image {

// Worker threads one picture may use. The work is a single pass over the
// pixels; more threads than this buy little and each holds its own buffers.
inline constexpr int kMaxImageThreads = 4;

// Starts libvips on first use, from any thread. A failure to start is kept
// and answered to every later call as well.
Status ensure_vips();

struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImagePtr = std::unique_ptr<VipsImage, ImageUnref>;

// The library's pending message ("IO error: <message>"), cleared afterwards;
// without one, its last warning.
AppError vips_failure();

// Drops a warning left by earlier work, so it cannot explain a later failure.
void forget_vips_warnings();

// The library's pending messages, each once, oldest first; left pending.
// Its decoders also put their warnings here, on success as on failure.
std::vector<std::string> vips_messages();

// The largest number of warnings the JPEG decoder counted for one read since
// forget_vips_warnings(); it lists only the first of them as a message.
int jpeg_warning_count();

// Runs one libvips operation, call(VipsImage** out) -> status, and takes
// over the image it made; a failure answers the library's message.
template <class Call>
Result<ImagePtr> run_vips(Call&& call) {
    VipsImage* out = nullptr;
    if (call(&out) != 0 || !out) return fail(vips_failure());
    return ImagePtr(out);
}

inline ImagePtr share(VipsImage* image) { return ImagePtr(static_cast<VipsImage*>(g_object_ref(image))); }

// Frees the buffers that libvips keeps per calling thread. A picture's work
// ends with one of these alive in its scope, so the main thread or a worker
// that imported a photo does not keep them for the rest of its life.
class ThreadBuffersRelease {
public:
    ThreadBuffersRelease() = default;
    ~ThreadBuffersRelease() { vips_thread_shutdown(); }
    ThreadBuffersRelease(const ThreadBuffersRelease&) = delete;
    ThreadBuffersRelease& operator=(const ThreadBuffersRelease&) = delete;
};

}  // namespace tf::image
