#include "value.hpp"

#include "write.hpp"

namespace tf::json {

double Value::as_double() const {
    switch (type()) {
    case Type::UInt: return static_cast<double>(as_uint());
    case Type::Int: return static_cast<double>(as_int());
    default: return as_float();
    }
}

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const Object& o = as_object();
    for (auto it = o.rbegin(); it != o.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

void Value::dedupe_keys_last_wins() {
    if (is_array()) {
        for (Value& v : as_array()) v.dedupe_keys_last_wins();
        return;
    }
    if (!is_object()) return;
    Object& o = as_object();
    Object kept;
    kept.reserve(o.size());
    for (std::size_t k = 0; k < o.size(); ++k) {
        bool later = false;
        for (std::size_t j = k + 1; j < o.size() && !later; ++j) later = o[j].first == o[k].first;
        if (later) continue;
        o[k].second.dedupe_keys_last_wins();
        kept.push_back(std::move(o[k]));
    }
    o = std::move(kept);
}

std::string Value::describe() const {
    switch (type()) {
    case Type::Null: return "null";
    case Type::Bool: return as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::UInt: return "integer `" + std::to_string(as_uint()) + "`";
    case Type::Int: return "integer `" + std::to_string(as_int()) + "`";
    case Type::Float: {
        std::string s;
        Writer w(s);
        w.number(as_float());
        return "floating point `" + s + "`";
    }
    case Type::String: {
        std::string s;
        Writer w(s);
        w.string(as_string());
        return "string " + s;
    }
    case Type::Array: return "sequence";
    case Type::Object: return "map";
    }
    return {};
}

}  // namespace tf::json
