#pragma once
// The one error type of every command body. It crosses to the interface as
// its text only; the interface tells errors apart by that text.
#include <expected>
#include <string>
#include <system_error>
#include <utility>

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

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    // The text the interface sees, e.g. "IO error: No such file or directory (os error 2)".
    std::string text() const;

    bool operator==(const AppError&) const = default;

private:
    AppError(Kind k, std::string d) : kind_(k), detail_(std::move(d)) {}
    Kind kind_;
    std::string detail_;
};

template <typename T>
using Result = std::expected<T, AppError>;
using Status = std::expected<void, AppError>;

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

// The text of an operating-system error number as the I/O layer reports it.
std::string os_error_text(int err);

}  // namespace tf

// Early return on failure, keeping command bodies as short as their algorithm.
// TF_TRY(expr) evaluates a Result/Status and returns its error from the caller;
// TF_TRY_ASSIGN(var, expr) also binds the value.
#define TF_CONCAT_INNER(a, b) a##b
#define TF_CONCAT(a, b) TF_CONCAT_INNER(a, b)
#define TF_TRY(expr)                                                  \
    do {                                                              \
        auto&& tf_try_result_ = (expr);                               \
        if (!tf_try_result_) return ::tf::fail(std::move(tf_try_result_).error()); \
    } while (0)
#define TF_TRY_ASSIGN_IMPL(tmp, var, expr)                            \
    auto tmp = (expr);                                                \
    if (!tmp) return ::tf::fail(std::move(tmp).error());              \
    var = std::move(*tmp)
#define TF_TRY_ASSIGN(var, expr) TF_TRY_ASSIGN_IMPL(TF_CONCAT(tf_try_tmp_, __LINE__), var, expr)
