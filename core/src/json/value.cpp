/*
 * Implements the parts of a JSON value that need more than a variant access: number conversion,
 * key lookup, removal of repeated keys and naming a value for error texts. Arrays held as bytes
 * pass for ordinary ones, and their elements are built on first demand.
 */
#include "value.hpp"

#include <unordered_set>

#include "write.hpp"

namespace tf::json {

Array& ByteArray::elements() const {
    // The once flag lets threads sharing this array ask at the same time; one builds, the others
    // wait.
    std::call_once(made_, [&] {
        elements_.reserve(bytes_.size());
        for (std::uint8_t b : bytes_) elements_.push_back(Value::uint(b));
    });
    return elements_;
}

// Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. A value that is
// no number makes as_float() throw.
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
    // Has to come before the is_array() test, which is true here too and would build every element
    // for nothing.
    if (is_byte_array()) return;  // numbers only
    if (is_array()) {
        for (Value& v : as_array()) v.dedupe_keys_last_wins();
        return;
    }
    if (!is_object()) return;
    Object& o = as_object();
    // From the back, the first time a key is met is its last value; one pass
    // with a set keeps this linear however many keys repeat.
    std::unordered_set<std::string_view> seen;
    seen.reserve(o.size());
    std::vector<bool> keep(o.size(), false);
    std::size_t kept_count = 0;
    // Keys a, b, a keep indexes 2 and 1, so the result is b, then the last a. The set views keys
    // inside o, so members are moved only after this loop.
    for (std::size_t k = o.size(); k-- > 0;)
        if (seen.insert(o[k].first).second) { keep[k] = true; ++kept_count; }
    Object kept;
    kept.reserve(kept_count);
    for (std::size_t k = 0; k < o.size(); ++k) {
        if (!keep[k]) continue;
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
