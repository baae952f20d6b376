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

bool AppError::is_missing_file() const { return *this == io_errno(ENOENT); }

AppError AppError::io(const std::error_code& ec) {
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

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string zoom_not_positive_reason() { return "the zoom factor must be greater than 0"; }

std::string not_local_path_text(std::string_view uri) {
    return "the chosen location is not a local path: " + std::string(uri);
}

std::string no_file_selected_text() { return "No file selected"; }

std::string url_not_valid_path_text() { return "URL is not a valid path"; }

std::string unsupported_file_type_text(std::string_view extension) {
    return unsupported_file_type_text() + ": " + std::string(extension);
}

std::string unsupported_file_type_text() { return "Unsupported file type"; }

std::string path_not_text_text(std::string_view shown) {
    return "the chosen file's path is not valid UTF-8 text, so it cannot be named again: " + std::string(shown) +
           " (rename the file or its folder and pick it again)";
}

std::string not_in_archive_text(std::string_view entry_name) {
    return std::string(entry_name) + " not found in archive";
}

std::string unusable_project_id_text(std::string_view id) {
    return "the archive's project id \"" + std::string(id) + "\" cannot name a project folder";
}

std::string at_position_text(std::string_view message, std::uint32_t line, std::uint32_t column) {
    return std::string(message) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string invalid_type_reason(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value_reason(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length_reason(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_reason(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string duplicate_field_reason(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

std::string unknown_variant_reason(std::string_view found, std::string_view expected) {
    return "unknown variant `" + std::string(found) + "`, expected one of " + std::string(expected);
}

std::string took_too_long_text(std::string_view subject, std::string_view work, std::chrono::milliseconds budget) {
    const auto ms = budget.count();
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000) {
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
    const auto mib = [](std::uint64_t b) { return std::to_string((b + (1 << 20) - 1) >> 20); };
    return "the picture file is " + mib(bytes) + " MiB, more than the " + mib(cap_bytes) + " MiB a picture may be";
}

}  // namespace tf
