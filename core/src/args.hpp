#pragma once
// A command's named arguments, read by the type the body wants: text
// (std::string), u32, i32, f32 (float), f64 (double), bytes (Bytes: a JSON
// array of integers 0 to 255), a list, or a record by its owner's reading
// rules. A std::optional may be absent or null. A refused key gives
// "invalid args `key` for command `name`: reason".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "records/record.hpp"

namespace tf {

// What the host hands over: the arguments as JSON text, or a raw byte body.
using Payload = std::variant<std::string, std::vector<std::uint8_t>>;

// A refused argument: which key of which command, and why. The call is
// answered with text(), "invalid args `key` for command `command`: reason".
struct ArgError {
    std::string key;
    std::string command;
    std::string reason;
    std::string text() const { return invalid_args_text(key, command, reason); }
    bool operator==(const ArgError&) const = default;
};

class Args {
public:
    Args(std::string_view command, const Payload& payload);

    template <class T>
    Expected<T, ArgError> read(std::string_view key) const {
        if (auto refused = unreadable(key)) return std::unexpected(std::move(*refused));
        const json::Value* v = root_.find(key);
        T out{};
        if (!v) {
            if constexpr (rec::detail::is_optional<T>::value) return out;
            else return std::unexpected(refusal(key, missing_key_reason(command_, key)));
        }
        if (auto read = rec::read_value(*v, out); !read) return std::unexpected(refusal(key, read.error().message));
        return out;
    }

private:
    // The refusal of every key when the payload holds no readable object.
    std::optional<ArgError> unreadable(std::string_view key) const;
    ArgError refusal(std::string_view key, std::string reason) const {
        return {std::string(key), command_, std::move(reason)};
    }

    std::string command_;
    bool bytes_payload_ = false;
    json::Value root_;
    std::optional<std::string> parse_error_;
};

}  // namespace tf
