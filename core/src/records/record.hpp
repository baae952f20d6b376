#pragma once
// Declaring a record once gives it its readers and writers.
//
// A record type lists its fields in declaration order:
//
//   struct CustomTheme {
//       std::string id, label;
//       CustomThemeColors colors;
//       static constexpr std::string_view record_name = "CustomTheme";
//       template <class V> static void fields(V& v) {
//           v.field("id", &CustomTheme::id);
//           v.field("label", &CustomTheme::label);
//           v.field("colors", &CustomTheme::colors);
//       }
//   };
//
// Reading rules shared by every record: an object with the fields by name
// (keys matched exactly, unknown keys skipped with their value, a field key
// given twice is an error, the first missing required field in declaration
// order is named) or an array of the values in declaration order. A
// std::optional member may be absent or null in the object form but must be
// present in the array form; a member declared with a default takes it when
// absent, also when the array ends early. Writing gives every field in
// declaration order, absent optionals as null, except a field declared
// read_only: older files may carry it, no writer emits it. The members may
// be the record's own or inherited from a base.
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "error.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace tf::rec {

struct ReadError {
    std::string message;
    json::Position at;  // unknown for values that did not come from text
    // The message, with " at line L column C" when the position is known.
    std::string text() const;
    // A record that does not read is a "JSON error" wherever it surfaces as one.
    operator AppError() const { return AppError::json(text()); }
};
using ReadStatus = Expected<void, ReadError>;

ReadError invalid_type(const json::Value& found, std::string_view expected);
ReadError invalid_value(const json::Value& found, std::string_view expected);
ReadError invalid_length(std::size_t len, std::string_view expected, json::Position at);

template <class T>
concept Record = requires { T::record_name; };

// A list of types declared once (the kinds of record file, the records a
// non-record answer holds).
template <class... T>
struct TypeList {};

// A record may list members it inherits: forms of one record that share
// fields keep them in one base and list them from there.
template <class C, class T>
concept FieldOf = std::derived_from<T, C>;

// ---- value readers (found by overload resolution, records included) ----
ReadStatus read_value(const json::Value& v, std::string& out);
ReadStatus read_value(const json::Value& v, bool& out);
ReadStatus read_value(const json::Value& v, std::uint8_t& out);
ReadStatus read_value(const json::Value& v, std::uint32_t& out);
ReadStatus read_value(const json::Value& v, std::int32_t& out);
ReadStatus read_value(const json::Value& v, std::uint64_t& out);
ReadStatus read_value(const json::Value& v, std::int64_t& out);
ReadStatus read_value(const json::Value& v, double& out);
ReadStatus read_value(const json::Value& v, float& out);
// Bytes: an array of integers 0 to 255, taken straight from an array read
// as bytes (json::ParseOptions) when it was.
ReadStatus read_value(const json::Value& v, std::vector<std::uint8_t>& out);

template <class T> ReadStatus read_value(const json::Value& v, std::optional<T>& out);
template <class T> ReadStatus read_value(const json::Value& v, std::vector<T>& out);
template <Record T> ReadStatus read_value(const json::Value& v, T& out);

template <class T>
ReadStatus read_value(const json::Value& v, std::optional<T>& out) {
    if (v.is_null()) { out.reset(); return {}; }
    T inner{};
    TF_TRY(read_value(v, inner));
    out = std::move(inner);
    return {};
}

template <class T>
ReadStatus read_value(const json::Value& v, std::vector<T>& out) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> items;
    items.reserve(v.as_array().size());
    for (const json::Value& e : v.as_array()) {
        T item{};
        TF_TRY(read_value(e, item));
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
}

// ---- value writers ----
inline void write_value(json::Writer& w, const std::string& s) { w.string(s); }
inline void write_value(json::Writer& w, bool b) { w.boolean(b); }
inline void write_value(json::Writer& w, std::uint32_t n) { w.number(n); }
inline void write_value(json::Writer& w, std::int32_t n) { w.number(n); }
inline void write_value(json::Writer& w, std::uint64_t n) { w.number(n); }
inline void write_value(json::Writer& w, std::int64_t n) { w.number(n); }
inline void write_value(json::Writer& w, double d) { w.number(d); }
template <class T> void write_value(json::Writer& w, const std::optional<T>& v);
template <class T> void write_value(json::Writer& w, const std::vector<T>& v);
template <Record T> void write_value(json::Writer& w, const T& r);

template <class T>
void write_value(json::Writer& w, const std::optional<T>& v) {
    if (v) write_value(w, *v); else w.null();
}
template <class T>
void write_value(json::Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) write_value(w, e);
    w.end_array();
}

// ---- field options ----
template <class F> struct Default { F make; bool array_too; };
// The field takes make() when its key is absent, or the array form ends first.
template <class F> Default<F> defaults_to(F make) { return {std::move(make), true}; }
// The field takes make() when its key is absent; the array form must hold it.
template <class F> Default<F> defaults_in_object_to(F make) { return {std::move(make), false}; }
// The field is read like any other and never written.
struct ReadOnly {};
inline constexpr ReadOnly read_only{};
template <class F> struct ReadWith { F read; };
// The field's value is read by read(const json::Value&, Member&) -> ReadStatus.
template <class F> ReadWith<F> read_with(F read) { return {std::move(read)}; }

namespace detail {
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> constexpr bool is_expected = false;
template <class T, class E> constexpr bool is_expected<std::expected<T, E>> = true;
template <class T, class E> constexpr bool is_expected<Expected<T, E>> = true;
template <class T> constexpr bool is_vector = false;
template <class T> constexpr bool is_vector<std::vector<T>> = true;

template <class O> struct is_default : std::false_type {};
template <class F> struct is_default<Default<F>> : std::true_type {};
template <class O> struct is_read_with : std::false_type {};
template <class F> struct is_read_with<ReadWith<F>> : std::true_type {};
template <class... O> constexpr bool is_read_only = (std::is_same_v<O, ReadOnly> || ...);

template <class M, class... O>
ReadStatus read_member(const json::Value& v, M& m, const O&... opts) {
    ReadStatus st;
    bool custom = false;
    [[maybe_unused]] auto try_custom = [&](const auto& o) {
        if constexpr (is_read_with<std::decay_t<decltype(o)>>::value) { st = o.read(v, m); custom = true; }
    };
    (try_custom(opts), ...);
    if (!custom) st = read_value(v, m);
    if (!st && !st.error().at.known()) st.error().at = v.end;
    return st;
}

template <class M, class... O>
bool apply_default(M& m, bool in_array, const O&... opts) {
    bool applied = false;
    [[maybe_unused]] auto try_default = [&](const auto& o) {
        if constexpr (is_default<std::decay_t<decltype(o)>>::value) {
            if (!in_array || o.array_too) { m = o.make(); applied = true; }
        }
    };
    (try_default(opts), ...);
    return applied;
}

template <class T>
struct Counter {
    std::size_t n = 0;
    template <class M, FieldOf<T> C, class... O> void field(std::string_view, M C::*, const O&...) { ++n; }
};

template <class T>
struct NameCollector {
    std::vector<std::string_view> names;
    template <class M, FieldOf<T> C, class... O>
    void field(std::string_view name, M C::*, const O&...) { names.push_back(name); }
};

// Reads the member's value into the field with the given index.
template <class T>
struct ReadOne {
    const json::Value& value;
    std::size_t target;
    T& out;
    std::size_t index = 0;
    ReadStatus result;
    template <class M, FieldOf<T> C, class... O>
    void field(std::string_view, M C::*member, const O&... opts) {
        if (index++ == target) result = read_member(value, out.*member, opts...);
    }
};

// Fills the fields whose keys were absent, or names the first missing one.
template <class T>
struct FillAbsent {
    const std::vector<bool>& seen;
    json::Position object_end;
    T& out;
    std::size_t index = 0;
    ReadStatus result;
    template <class M, FieldOf<T> C, class... O>
    void field(std::string_view name, M C::*member, const O&... opts) {
        if (seen[index++] || !result) return;
        if (apply_default(out.*member, false, opts...)) return;
        if constexpr (is_optional<M>::value) (out.*member).reset();
        else result = std::unexpected(ReadError{missing_field_reason(name), object_end});
    }
};

template <class T>
struct ArrayReader {
    const json::Array& items;
    json::Position array_end;
    std::size_t field_count;
    T& out;
    std::size_t index = 0;
    ReadStatus result;

    template <class M, FieldOf<T> C, class... O>
    void field(std::string_view, M C::*member, const O&... opts) {
        std::size_t my_index = index++;
        if (!result) return;
        if (my_index < items.size()) {
            result = read_member(items[my_index], out.*member, opts...);
            return;
        }
        if (apply_default(out.*member, true, opts...)) return;
        result = std::unexpected(invalid_length(my_index,
                                                "struct " + std::string(T::record_name) + " with " +
                                                    std::to_string(field_count) + " elements",
                                                array_end));
    }
};

template <class T>
struct FieldWriter {
    json::Writer& w;
    const T& in;
    template <class M, FieldOf<T> C, class... O>
    void field(std::string_view name, M C::*member, const O&...) {
        if constexpr (!is_read_only<O...>) {
            w.key(name);
            write_value(w, in.*member);
        }
    }
};
}  // namespace detail

template <Record T>
constexpr std::size_t field_count() {
    detail::Counter<T> c;
    T::fields(c);
    return c.n;
}

template <Record T>
ReadStatus read_value(const json::Value& v, T& out) {
    std::string expected = "struct " + std::string(T::record_name);
    if (v.is_object()) {
        // Members are taken in the order they were written, as a streaming
        // reader would meet them.
        detail::NameCollector<T> nc;
        T::fields(nc);
        std::vector<bool> seen(nc.names.size(), false);
        for (const auto& [key, value] : v.as_object()) {
            std::size_t idx = 0;
            while (idx < nc.names.size() && nc.names[idx] != key) ++idx;
            if (idx == nc.names.size()) continue;  // not a field: skipped with its value
            if (seen[idx]) return std::unexpected(ReadError{duplicate_field_reason(key), value.end});
            seen[idx] = true;
            detail::ReadOne<T> one{value, idx, out, 0, {}};
            T::fields(one);
            TF_TRY(one.result);
        }
        detail::FillAbsent<T> fill{seen, v.end, out, 0, {}};
        T::fields(fill);
        return fill.result;
    }
    if (v.is_array()) {
        const std::size_t n = field_count<T>();
        const json::Array& items = v.as_array();
        detail::ArrayReader<T> r{items, v.end, n, out, 0, {}};
        T::fields(r);
        TF_TRY(r.result);
        if (items.size() > n)
            return std::unexpected(invalid_length(items.size(), "fewer elements in array", v.end));
        return {};
    }
    auto e = invalid_type(v, expected);
    e.at = v.end;
    return std::unexpected(std::move(e));
}

template <Record T>
void write_value(json::Writer& w, const T& r) {
    w.begin_object();
    detail::FieldWriter<T> fw{w, r};
    T::fields(fw);
    w.end_object();
}

// ---- whole documents ----

// Reads a record from a file's text: one JSON value and nothing but
// whitespace after it. Failures are "JSON error: ..." with line and column.
template <class T>
Result<T> from_text(std::string_view text) {
    TF_TRY_ASSIGN(const json::Value v, json::parse(text));
    T out{};
    TF_TRY(read_value(v, out));
    return out;
}

// Reads a record from an already parsed value (a command argument).
template <class T>
Expected<T, ReadError> from_value(const json::Value& v) {
    T out{};
    TF_TRY(read_value(v, out));
    return out;
}

// The file form: pretty, two-space indentation, no newline at the end.
template <class T>
std::string to_pretty(const T& r) {
    std::string s;
    json::Writer w(s, true);
    write_value(w, r);
    return s;
}

// The answer form: compact.
template <class T>
std::string to_compact(const T& r) {
    std::string s;
    s.reserve(128);
    json::Writer w(s, false);
    write_value(w, r);
    return s;
}

}  // namespace tf::rec
