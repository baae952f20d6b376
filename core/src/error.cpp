/*
 * Turns failures into the sentences a caller is shown. An AppError keeps only a kind and a detail,
 * and text() adds the kind's prefix when asked, so details are stored without it. Operating-system
 * failures go through os_error_text, which gives equal numbers equal details and lets errors be
 * compared by value.
 */
#include "error.hpp"

#include <cerrno>
#include <cstring>

namespace tf {

std::string os_error_text(int err) {
    char buf[256];
    // GNU strerror_r returns the message, possibly not in buf.
    const char* msg = strerror_r(err, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

AppError AppError::io_errno(int err) { return io(os_error_text(err)); }

// Compares kind and whole detail, so a copy from in_file, with the file name in front, no longer
// matches: test before adding the name.
bool AppError::is_missing_file() const { return *this == io_errno(ENOENT); }

AppError AppError::io(const std::error_code& ec) {
    // Values in these two categories are errno numbers here, so ENOENT from std::filesystem also
    // satisfies is_missing_file. Other categories number their errors differently and keep only
    // their message.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return io_errno(ec.value());
    return io(ec.message());
}

AppError AppError::in_file(std::string_view file) const { return {kind_, std::string(file) + ": " + detail_}; }

std::string AppError::text() const {
    switch (kind_) {
    case Kind::WorkspaceNotConfigured: return "Workspace not configured";
    case Kind::Io: return "IO error: " + detail_;
    case Kind::Json: return "JSON error: " + detail_;
    case Kind::NotFound: return "Not found: " + detail_;
    case Kind::Zip: return "ZIP error: " + detail_;
    case Kind::Cancelled: return "Cancelled";
    }
    return {};
}

std::string took_too_long_text(std::string_view subject, std::string_view work, std::chrono::milliseconds budget) {
    const auto ms = budget.count();
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000) {
        // Adding 1000 keeps leading zeros: 1050 ms leaves 50, "1050" becomes "050", then "05",
        // giving "1.05". The remainder is not zero, so the trimming stops at a digit.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        seconds += "." + fraction;
    }
    return std::string(subject) + " took longer than " + seconds + " s to " + std::string(work);
}

std::string needed_too_much_memory_text(std::string_view subject, std::string_view work, std::uint64_t budget_bytes) {
    return std::string(subject) + " needed more than " + std::to_string(budget_bytes >> 20) + " MiB of memory to " +
           std::string(work);
}

std::string decoder_failed_text(std::string_view decoder, std::string_view how) {
    return std::string(decoder) + " failed: " + std::string(how);
}

std::string decoder_cannot_start_text(std::string_view decoder, std::string_view why) {
    return std::string(decoder) + " cannot be started: " + std::string(why);
}

std::string picture_too_large_text(std::uint64_t width, std::uint64_t height, std::uint64_t mib,
                                   std::uint64_t cap_mib) {
    return "the picture is " + std::to_string(width) + "x" + std::to_string(height) + " pixels and would need " +
           std::to_string(mib) + " MiB decoded, more than the " + std::to_string(cap_mib) + " MiB allowed";
}

std::string picture_file_too_large_text(std::uint64_t bytes, std::uint64_t cap_bytes) {
    // Rounds up, so a file one byte over a 20 MiB cap reads as 21 MiB, not as the cap itself.
    const auto mib = [](std::uint64_t b) { return std::to_string((b + (1 << 20) - 1) >> 20); };
    return "the picture file is " + mib(bytes) + " MiB, more than the " + mib(cap_bytes) + " MiB a picture may be";
}

}  // namespace tf
