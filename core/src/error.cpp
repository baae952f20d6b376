#include "error.hpp"

#include <cstring>

namespace tf {

std::string os_error_text(int err) {
    char buf[256];
    // GNU strerror_r returns the message, possibly not in buf.
    const char* msg = strerror_r(err, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

AppError AppError::io_errno(int err) { return io(os_error_text(err)); }

AppError AppError::io(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return io_errno(ec.value());
    return io(ec.message());
}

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

}  // namespace tf
