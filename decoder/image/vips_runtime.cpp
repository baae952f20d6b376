#include "image/vips_runtime.hpp"

#include <algorithm>
#include <cstdio>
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
// How many pictures the JPEG decoder's reads warned about, by its own count
// ("read gave N warnings"), since the last forget_vips_warnings().
int jpeg_warnings = 0;

void keep_log_message(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (!message || !*message) return;
    std::lock_guard lock(warning_mutex);
    last_warning = message;
    int n = 0;
    if (message && std::sscanf(message, "read gave %d warnings", &n) == 1) jpeg_warnings = std::max(jpeg_warnings, n);
}

std::string take_last_warning() {
    std::lock_guard lock(warning_mutex);
    return std::exchange(last_warning, {});
}

// libvips queues messages as lines, newest last, repeated where a decoder
// read a picture twice (its header, then its pixels); the answer is one line
// with each message once.
std::string take_vips_message() {
    std::string joined;
    for (const std::string& line : vips_messages()) {
        if (!joined.empty()) joined += "; ";
        joined += line;
    }
    vips_error_clear();
    if (joined.empty()) joined = take_last_warning();
    return joined.empty() ? "the image library failed without a message" : joined;
}

}  // namespace

std::vector<std::string> vips_messages() {
    // Read in place: taking a copy would also clear it.
    const char* raw = vips_error_buffer();
    const std::string text = raw ? raw : "";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

int jpeg_warning_count() {
    std::lock_guard lock(warning_mutex);
    return jpeg_warnings;
}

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

void forget_vips_warnings() {
    (void)take_last_warning();
    std::lock_guard lock(warning_mutex);
    jpeg_warnings = 0;
}

}  // namespace tf::image
