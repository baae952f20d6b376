#include "image/vips_runtime.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tf::image {
namespace {

std::once_flag vips_started;
std::optional<AppError> vips_start_failure;

// The core prints nothing, so the library's warnings are kept instead of
// landing on standard error. Its PNG reader says why a file is damaged only
// in a warning, and that warning becomes the message of the failure.
std::mutex warning_mutex;
std::string last_warning;

void keep_log_message(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    std::lock_guard lock(warning_mutex);
    last_warning = message ? message : "";
}

std::string take_last_warning() {
    std::lock_guard lock(warning_mutex);
    return std::exchange(last_warning, {});
}

// libvips queues messages as lines, newest last; the answer is one line.
std::string take_vips_message() {
    char* raw = vips_error_buffer_copy();
    std::string text = raw ? raw : "";
    g_free(raw);
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty()) {
            if (!joined.empty()) joined += "; ";
            joined += line;
        }
        start = end + 1;
    }
    if (joined.empty()) joined = take_last_warning();
    return joined.empty() ? "the image library failed without a message" : joined;
}

}  // namespace

Status ensure_vips() {
    std::call_once(vips_started, [] {
        if (VIPS_INIT("tallyfold") != 0) {
            vips_start_failure = AppError::io("the image library did not start: " + take_vips_message());
            return;
        }
        // A cached operation holds its decoded input and output; photos are
        // made once each, so the cache would only keep memory alive.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        vips_concurrency_set(std::min(cores, kMaxImageThreads));
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                      G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                          keep_log_message, nullptr);
    });
    if (vips_start_failure) return fail(*vips_start_failure);
    return {};
}

AppError vips_failure() { return AppError::io(take_vips_message()); }

void forget_vips_warnings() { (void)take_last_warning(); }

}  // namespace tf::image
