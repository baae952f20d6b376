/*
 * Reads plain JSON values into C++ types, one read_value overload per type, chosen by the output
 * argument. Each checks the value's kind, and for integers its range, before it assigns, so a
 * refused value leaves the output untouched. Errors carry the position where the offending value
 * ends.
 */
#include "record.hpp"

#include <limits>

namespace tf::rec {

std::string ReadError::text() const {
    // Without a known position the message stands alone, with no line or column added.
    if (!at.known()) return message;
    return at_position_text(message, at.line, at.column);
}

ReadError invalid_type(const json::Value& found, std::string_view expected) {
    return {invalid_type_reason(found.describe(), expected), found.end};
}
ReadError invalid_value(const json::Value& found, std::string_view expected) {
    return {invalid_value_reason(found.describe(), expected), found.end};
}
ReadError invalid_length(std::size_t len, std::string_view expected, json::Position at) {
    return {invalid_length_reason(len, expected), at};
}

ReadStatus read_value(const json::Value& v, std::string& out) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    out = v.as_string();
    return {};
}

ReadStatus read_value(const json::Value& v, bool& out) {
    if (!v.is_bool()) return std::unexpected(invalid_type(v, "a boolean"));
    out = v.as_bool();
    return {};
}

namespace {
template <class N>
ReadStatus read_integer(const json::Value& v, N& out, std::string_view name) {
    using L = std::numeric_limits<N>;
    if (v.type() == json::Value::Type::UInt) {
        // Compared as 64-bit unsigned before narrowing: 300 for a u8 is refused here, where the
        // cast alone would give 44.
        if (v.as_uint() > static_cast<std::uint64_t>(L::max())) return std::unexpected(invalid_value(v, name));
        out = static_cast<N>(v.as_uint());
        return {};
    }
    if (v.type() == json::Value::Type::Int) {
        if constexpr (!L::is_signed) return std::unexpected(invalid_value(v, name));
        else {
            // Only the lower end is checked, so this relies on numbers too big for N arriving as
            // UInt, which the branch above refuses.
            if (v.as_int() < static_cast<std::int64_t>(L::min())) return std::unexpected(invalid_value(v, name));
            out = static_cast<N>(v.as_int());
            return {};
        }
    }
    // A number held as floating point lands here too: it is refused as the wrong type, never
    // rounded.
    return std::unexpected(invalid_type(v, name));
}

template <class F>
ReadStatus read_floating(const json::Value& v, F& out, std::string_view name) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, name));
    // No range or precision check: an f32 may lose digits the JSON number had.
    out = static_cast<F>(v.as_double());
    return {};
}
}  // namespace

ReadStatus read_value(const json::Value& v, std::uint8_t& out) { return read_integer(v, out, "u8"); }
ReadStatus read_value(const json::Value& v, std::uint32_t& out) { return read_integer(v, out, "u32"); }
ReadStatus read_value(const json::Value& v, std::int32_t& out) { return read_integer(v, out, "i32"); }
ReadStatus read_value(const json::Value& v, std::uint64_t& out) { return read_integer(v, out, "u64"); }
ReadStatus read_value(const json::Value& v, std::int64_t& out) { return read_integer(v, out, "i64"); }
ReadStatus read_value(const json::Value& v, double& out) { return read_floating(v, out, "f64"); }
ReadStatus read_value(const json::Value& v, float& out) { return read_floating(v, out, "f32"); }

ReadStatus read_value(const json::Value& v, std::vector<std::uint8_t>& out) {
    if (const auto* bytes = v.byte_array()) {
        out = *bytes;
        return {};
    }
    // The explicit element type picks the generic list reader. A plain read_value(v, out) would
    // choose this very overload again and recurse without end.
    return read_value<std::uint8_t>(v, out);
}

}  // namespace tf::rec
