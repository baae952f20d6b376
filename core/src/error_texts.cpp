// The texts of refused calls, of archives, of picking a pattern file and of
// the readers (declared in error.hpp). Apart from error.cpp so that the
// decoder worker, which links error.cpp, carries none of them.
#include "error.hpp"

namespace tf {

// Each view is turned into a std::string because a literal and a string_view cannot be joined with
// +; the result owns its text and outlives the caller's view.
std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

// The backticks are added here, so key and command come bare: "id", "open" and "too long" give
// "invalid args `id` for command `open`: too long".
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

// Built on the overload without arguments so that both texts start alike; an empty extension still
// leaves the colon and space at the end.
std::string unsupported_file_type_text(std::string_view extension) {
    return unsupported_file_type_text() + ": " + std::string(extension);
}

std::string unsupported_file_type_text() { return "Unsupported file type"; }

// The shown text goes in byte for byte, so it has to be a printable rendering: the path's raw
// bytes would make this message invalid UTF-8 too.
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

// The found part brings its own quoting, as Value::describe() supplies it, so none is added here.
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

// Only the found name gets backticks; the expected list is inserted untouched and must arrive
// already quoted and separated.
std::string unknown_variant_reason(std::string_view found, std::string_view expected) {
    return "unknown variant `" + std::string(found) + "`, expected one of " + std::string(expected);
}

}  // namespace tf
