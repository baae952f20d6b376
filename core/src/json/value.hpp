#pragma once
// A parsed JSON value. Numbers keep the kind their written form gives them
// (an integer is written without fraction or exponent), object members keep
// their order and any repeated keys, and every value remembers where it ended
// in the text, so record readers can report errors with a position.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error.hpp"

namespace tf::json {

struct Position {
    std::uint32_t line = 0;    // 1-based; 0 when the value did not come from text
    std::uint32_t column = 0;  // bytes consumed on that line
    std::size_t offset = 0;    // bytes consumed in the whole text
    bool known() const { return line != 0; }
};

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

class ByteArray;

class Value {
public:
    enum class Type { Null, Bool, UInt, Int, Float, String, Array, Object };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool b) { Value v; v.data_ = b; return v; }
    static Value uint(std::uint64_t n) { Value v; v.data_ = n; return v; }
    // A negative integer; non-negative integers are always UInt.
    static Value int_(std::int64_t n) { return n >= 0 ? uint(static_cast<std::uint64_t>(n)) : neg(n); }
    static Value floating(double d) { Value v; v.data_ = d; return v; }
    static Value string(std::string s) { Value v; v.data_ = std::move(s); return v; }
    static Value array(Array a) { Value v; v.data_ = std::make_shared<Array>(std::move(a)); return v; }
    static Value object(Object o) { Value v; v.data_ = std::make_shared<Object>(std::move(o)); return v; }
    // An array of integers 0 to 255, held as bytes.
    static Value bytes(std::vector<std::uint8_t> b);

    Type type() const { return is_byte_array() ? Type::Array : static_cast<Type>(data_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_integer() const { return type() == Type::UInt || type() == Type::Int; }
    bool is_number() const { return is_integer() || type() == Type::Float; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    bool as_bool() const { return std::get<bool>(data_); }
    std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
    std::int64_t as_int() const { return std::get<NegInt>(data_).v; }
    double as_float() const { return std::get<double>(data_); }
    // Any number as a double (integers converted).
    double as_double() const;
    const std::string& as_string() const { return std::get<std::string>(data_); }
    std::string& as_string() { return std::get<std::string>(data_); }
    const Array& as_array() const;
    Array& as_array();
    // The elements as bytes when the array was read as bytes; null otherwise
    // (then as_array() holds them, whatever they are).
    const std::vector<std::uint8_t>* byte_array() const;
    const Object& as_object() const { return *std::get<std::shared_ptr<Object>>(data_); }
    Object& as_object() { return *std::get<std::shared_ptr<Object>>(data_); }

    // The last member with this key (the rule for command arguments), or null.
    const Value* find(std::string_view key) const;

    // Keeps only the last of repeated keys, at every level.
    void dedupe_keys_last_wins();

    // Where the value's text began (byte offset) and ended; unknown for
    // values not parsed from text.
    std::size_t begin_offset = 0;
    Position end;

    // How a value is named in "invalid type" texts: `integer `5``, `string "x"`, `map`...
    std::string describe() const;

private:
    struct NegInt { std::int64_t v; };
    static Value neg(std::int64_t n) { Value v; v.data_ = NegInt{n}; return v; }
    bool is_byte_array() const { return data_.index() == 8; }
    // In the order of Type, then the byte form of an array.
    std::variant<std::monostate, bool, std::uint64_t, NegInt, double, std::string,
                 std::shared_ptr<Array>, std::shared_ptr<Object>, std::shared_ptr<const ByteArray>>
        data_;
};

// An array whose elements are all integers from 0 to 255, kept as the bytes
// they are (see ParseOptions): a file sent as a JSON array of numbers takes
// one byte an element instead of a whole value each. Its elements are made
// as values only if something walks it as an ordinary array.
class ByteArray {
public:
    explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    Array& elements() const;

private:
    std::vector<std::uint8_t> bytes_;
    mutable std::once_flag made_;
    mutable Array elements_;
};

inline Value Value::bytes(std::vector<std::uint8_t> b) {
    Value v;
    v.data_ = std::make_shared<const ByteArray>(std::move(b));
    return v;
}
inline const Array& Value::as_array() const {
    if (is_byte_array()) return std::get<std::shared_ptr<const ByteArray>>(data_)->elements();
    return *std::get<std::shared_ptr<Array>>(data_);
}
inline Array& Value::as_array() {
    if (is_byte_array()) return std::get<std::shared_ptr<const ByteArray>>(data_)->elements();
    return *std::get<std::shared_ptr<Array>>(data_);
}
inline const std::vector<std::uint8_t>* Value::byte_array() const {
    if (!is_byte_array()) return nullptr;
    return &std::get<std::shared_ptr<const ByteArray>>(data_)->bytes();
}

struct ParseError {
    std::string message;  // e.g. "EOF while parsing an object"
    Position at;
    // "<message> at line L column C"
    std::string text() const { return at_position_text(message, at.line, at.column); }
    // Text that does not parse is a "JSON error" wherever it surfaces as one.
    operator AppError() const { return AppError::json(text()); }
};

struct ParseOptions {
    // Arrays whose every element is an integer 0 to 255 written as plain
    // digits are read straight into bytes (Value::bytes): how files sent
    // by the interface arrive among command arguments, where a value per
    // element would take some fifty times the file's size.
    bool byte_arrays = false;
};

// Parses one JSON document: one value with only whitespace around it.
// Numbers without fraction or exponent are integers; integers beyond 64 bits
// become floating point. Repeated keys are kept (see dedupe_keys_last_wins).
Expected<Value, ParseError> parse(std::string_view text, ParseOptions options = {});

}  // namespace tf::json
