#pragma once
// Reading a command's named arguments. Each reader takes one key; the first
// refused key stops the reading (later readers do nothing and fail), so of
// several bad arguments the first in reading order is the one reported:
//
//   std::string project_id; std::int32_t delta;
//   if (!a.string("projectId", project_id) || !a.i32("delta", delta)) return a.refusal();
//
// A refusal is "invalid args `key` for command `name`: reason".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "answer.hpp"
#include "json/value.hpp"
#include "records/record.hpp"

namespace tf {

// What the host hands over: the arguments as JSON text, or a raw byte body.
using Payload = std::variant<std::string, std::vector<std::uint8_t>>;

class Args {
public:
    Args(std::string_view command, const Payload& payload);

    bool string(std::string_view key, std::string& out);
    bool opt_string(std::string_view key, std::optional<std::string>& out);
    bool u32(std::string_view key, std::uint32_t& out);
    bool i32(std::string_view key, std::int32_t& out);
    bool opt_i32(std::string_view key, std::optional<std::int32_t>& out);
    bool f32(std::string_view key, float& out);
    bool opt_f64(std::string_view key, std::optional<double>& out);
    bool bytes(std::string_view key, std::vector<std::uint8_t>& out);
    bool opt_bytes(std::string_view key, std::optional<std::vector<std::uint8_t>>& out);
    bool string_list(std::string_view key, std::vector<std::string>& out);

    // A record (or list of records) by its owner's reading rules.
    template <class T>
    bool record(std::string_view key, T& out) {
        const json::Value* v = lookup(key, true);
        if (!v) return false;
        if (auto e = rec::read_value(*v, out)) return refuse(key, e->message);
        return true;
    }

    bool failed() const { return failed_; }
    // The answer for the refused argument.
    Answer refusal() const { return Answer::error_text(refusal_); }
    const std::string& refusal_text() const { return refusal_; }

private:
    // The value under key; nullptr when absent (or on failure, already recorded).
    const json::Value* lookup(std::string_view key, bool required);
    bool refuse(std::string_view key, std::string_view reason);

    std::string command_;
    bool bytes_payload_ = false;
    json::Value root_;
    std::optional<std::string> parse_error_;
    bool failed_ = false;
    std::string refusal_;
};

}  // namespace tf
