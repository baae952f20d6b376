#include "args.hpp"

#include <cmath>

namespace tf {

Args::Args(std::string_view command, const Payload& payload) : command_(command) {
    if (std::holds_alternative<std::vector<std::uint8_t>>(payload)) {
        bytes_payload_ = true;
        return;
    }
    auto parsed = json::parse(std::get<std::string>(payload));
    if (auto* pe = std::get_if<json::ParseError>(&parsed)) {
        parse_error_ = pe->text();
        return;
    }
    root_ = std::move(std::get<json::Value>(parsed));
    // The host keeps the last value of a key given twice, at every level.
    root_.dedupe_keys_last_wins();
}

bool Args::refuse(std::string_view key, std::string_view reason) {
    failed_ = true;
    refusal_ = "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
    return false;
}

const json::Value* Args::lookup(std::string_view key, bool required) {
    if (failed_) return nullptr;
    if (bytes_payload_) {
        refuse(key, "command " + command_ + " expected a value for key " + std::string(key) +
                        " but the IPC call used a bytes payload");
        return nullptr;
    }
    if (parse_error_) {
        refuse(key, *parse_error_);
        return nullptr;
    }
    const json::Value* v = root_.find(key);
    if (!v && required) refuse(key, "command " + command_ + " missing required key " + std::string(key));
    return v;
}

bool Args::string(std::string_view key, std::string& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (auto e = rec::read_value(*v, out)) return refuse(key, e->message);
    return true;
}

bool Args::opt_string(std::string_view key, std::optional<std::string>& out) {
    const json::Value* v = lookup(key, false);
    if (failed_) return false;
    if (!v || v->is_null()) { out.reset(); return true; }
    std::string s;
    if (auto e = rec::read_value(*v, s)) return refuse(key, e->message);
    out = std::move(s);
    return true;
}

bool Args::u32(std::string_view key, std::uint32_t& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (auto e = rec::read_value(*v, out)) return refuse(key, e->message);
    return true;
}

bool Args::i32(std::string_view key, std::int32_t& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (auto e = rec::read_value(*v, out)) return refuse(key, e->message);
    return true;
}

bool Args::opt_i32(std::string_view key, std::optional<std::int32_t>& out) {
    const json::Value* v = lookup(key, false);
    if (failed_) return false;
    if (!v || v->is_null()) { out.reset(); return true; }
    std::int32_t n = 0;
    if (auto e = rec::read_value(*v, n)) return refuse(key, e->message);
    out = n;
    return true;
}

bool Args::f32(std::string_view key, float& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (!v->is_number()) return refuse(key, rec::invalid_type(*v, "f32").message);
    out = static_cast<float>(v->as_double());
    return true;
}

bool Args::opt_f64(std::string_view key, std::optional<double>& out) {
    const json::Value* v = lookup(key, false);
    if (failed_) return false;
    if (!v || v->is_null()) { out.reset(); return true; }
    if (!v->is_number()) return refuse(key, rec::invalid_type(*v, "f64").message);
    out = v->as_double();
    return true;
}

namespace {
rec::ReadStatus read_bytes(const json::Value& v, std::vector<std::uint8_t>& out) {
    if (!v.is_array()) return rec::invalid_type(v, "a sequence");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(v.as_array().size());
    for (const json::Value& e : v.as_array()) {
        if (e.type() == json::Value::Type::UInt) {
            if (e.as_uint() > 255) return rec::invalid_value(e, "u8");
            bytes.push_back(static_cast<std::uint8_t>(e.as_uint()));
        } else if (e.type() == json::Value::Type::Int) {
            return rec::invalid_value(e, "u8");
        } else {
            return rec::invalid_type(e, "u8");
        }
    }
    out = std::move(bytes);
    return {};
}
}  // namespace

bool Args::bytes(std::string_view key, std::vector<std::uint8_t>& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (auto e = read_bytes(*v, out)) return refuse(key, e->message);
    return true;
}

bool Args::opt_bytes(std::string_view key, std::optional<std::vector<std::uint8_t>>& out) {
    const json::Value* v = lookup(key, false);
    if (failed_) return false;
    if (!v || v->is_null()) { out.reset(); return true; }
    std::vector<std::uint8_t> b;
    if (auto e = read_bytes(*v, b)) return refuse(key, e->message);
    out = std::move(b);
    return true;
}

bool Args::string_list(std::string_view key, std::vector<std::string>& out) {
    const json::Value* v = lookup(key, true);
    if (!v) return false;
    if (auto e = rec::read_value(*v, out)) return refuse(key, e->message);
    return true;
}

}  // namespace tf
