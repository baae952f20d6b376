#pragma once
// The one error type of every command body, and every text a caller can be
// shown: the AppError texts, the refusals of calls and of their arguments,
// and the reasons the JSON and record readers give. They are built in
// error.cpp (the type and the decoder workers' texts, which the worker links)
// and error_texts.cpp (every other text), and nowhere else; the interface
// tells errors apart by text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "expected.hpp"

namespace tf {

class AppError {
public:
    enum class Kind { WorkspaceNotConfigured, Io, Json, NotFound, Zip, Cancelled };

    static AppError workspace_not_configured() { return {Kind::WorkspaceNotConfigured, {}}; }
    static AppError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
    // An operating-system failure: "<message> (os error <n>)".
    static AppError io_errno(int err);
    static AppError io(const std::error_code& ec);
    static AppError json(std::string detail) { return {Kind::Json, std::move(detail)}; }
    static AppError not_found(std::string what) { return {Kind::NotFound, std::move(what)}; }
    static AppError zip(std::string detail) { return {Kind::Zip, std::move(detail)}; }
    static AppError cancelled() { return {Kind::Cancelled, {}}; }

    // The same failure, naming the file it met: "<file>: <detail>".
    AppError in_file(std::string_view file) const;

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    // The text the interface sees, e.g. "IO error: No such file or directory (os error 2)".
    std::string text() const;
    // The operating system's "no such file or directory": the one failure
    // that means a file or folder is simply not there.
    bool is_missing_file() const;

    bool operator==(const AppError&) const = default;

private:
    AppError(Kind k, std::string d) : kind_(k), detail_(std::move(d)) {}
    Kind kind_;
    std::string detail_;
};

template <typename T>
using Result = Expected<T, AppError>;
using Status = Expected<void, AppError>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

// The text of an operating-system error number as the I/O layer reports it.
std::string os_error_text(int err);

// ---- refused calls ----
std::string command_not_found_text(std::string_view name);
std::string not_allowed_text(std::string_view name);
// "invalid args `<key>` for command `<command>`: <reason>"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string bytes_payload_reason(std::string_view command, std::string_view key);
std::string zoom_not_positive_reason();
// What a native chooser reports when the user picked something that is no local file.
std::string not_local_path_text(std::string_view uri);
// A picked archive whose path cannot travel as text, so the call that
// settles an import's conflicts could not name it again.
std::string path_not_text_text(std::string_view shown);

// ---- archives ----
// "<name> not found in archive"
std::string not_in_archive_text(std::string_view entry_name);
std::string unusable_project_id_text(std::string_view id);

// ---- picking and storing a pattern file ----
std::string no_file_selected_text();
// A picked location the import cannot read as a local file.
std::string url_not_valid_path_text();
// "Unsupported file type: <extension>", the extension as the file name has it.
std::string unsupported_file_type_text(std::string_view extension);
// The same for bytes sent without a name that tells their kind.
std::string unsupported_file_type_text();

// ---- decoder workers ----
// Why a decoder's job has no answer, for the caller's frame ("render: {}",
// "IO error: {}"): "the page took longer than 15 s to draw", "the page
// needed more than 512 MiB of memory to draw", "the PDF engine failed:
// it stopped with SIGSEGV", "the PDF engine cannot be started: {why}".
std::string took_too_long_text(std::string_view subject, std::string_view work, std::chrono::milliseconds budget);
std::string needed_too_much_memory_text(std::string_view subject, std::string_view work, std::uint64_t budget_bytes);
std::string decoder_failed_text(std::string_view decoder, std::string_view how);
std::string decoder_cannot_start_text(std::string_view decoder, std::string_view why);
// A picture refused from its header: "the picture is {w}x{h} pixels and
// would need {mib} MiB decoded, more than the {cap_mib} MiB allowed".
std::string picture_too_large_text(std::uint64_t width, std::uint64_t height, std::uint64_t mib,
                                   std::uint64_t cap_mib);
// A picked picture refused from its size, before it is read: "the picture
// file is {mib} MiB, more than the {cap_mib} MiB a picture may be".
std::string picture_file_too_large_text(std::uint64_t bytes, std::uint64_t cap_bytes);

// ---- reasons of the readers ----
// "<message> at line L column C"
std::string at_position_text(std::string_view message, std::uint32_t line, std::uint32_t column);
// found: the reader's description of the value ("integer `5`", "null").
std::string invalid_type_reason(std::string_view found, std::string_view expected);
std::string invalid_value_reason(std::string_view found, std::string_view expected);
std::string invalid_length_reason(std::size_t length, std::string_view expected);
std::string missing_field_reason(std::string_view field);
std::string duplicate_field_reason(std::string_view field);
// expected: the accepted texts, each in backquotes, e.g. "`active`, `complete`".
std::string unknown_variant_reason(std::string_view found, std::string_view expected);

}  // namespace tf

// Early return on failure, keeping bodies as short as their algorithm.
// TF_TRY(expr) evaluates any std::expected and returns its error from the
// caller, whose own error type must take it (a reader's failure converts to
// an AppError); TF_TRY_ASSIGN(var, expr) also binds the value.
#define TF_CONCAT_INNER(a, b) a##b
#define TF_CONCAT(a, b) TF_CONCAT_INNER(a, b)
#define TF_TRY(expr)                                                        \
    do {                                                                    \
        auto&& tf_try_result_ = (expr);                                     \
        if (!tf_try_result_) return std::unexpected(std::move(tf_try_result_).error()); \
    } while (0)
#define TF_TRY_ASSIGN_IMPL(tmp, var, expr)                                  \
    auto tmp = (expr);                                                      \
    if (!tmp) return std::unexpected(std::move(tmp).error());               \
    var = std::move(*tmp)
#define TF_TRY_ASSIGN(var, expr) TF_TRY_ASSIGN_IMPL(TF_CONCAT(tf_try_tmp_, __LINE__), var, expr)
