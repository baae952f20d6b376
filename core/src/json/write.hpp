#pragma once
// Streams JSON text straight into a string: compact for answers, pretty
// (two-space indentation, "key": value, [] and {} when empty) for record
// files. No tree is built on the way.
#include <cstdint>
#include <string>
#include <string_view>

#include "value.hpp"

namespace tf::json {

class Writer {
public:
    explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the member's key, then exactly one value.
    void key(std::string_view k);

    void null();
    void boolean(bool b);
    void number(std::uint64_t n);
    void number(std::int64_t n);
    void number(std::uint32_t n) { number(static_cast<std::uint64_t>(n)); }
    void number(std::int32_t n) { number(static_cast<std::int64_t>(n)); }
    // Shortest text that reads back as the same double; not finite → null.
    void number(double d);
    void string(std::string_view s);
    // A string of `length` bytes that `fill(char* at)` writes in place, for
    // text known to hold no byte that needs an escape (a data URL's): its
    // bytes are neither looked at nor copied again.
    template <class Fill>
    void unescaped_string(std::size_t length, Fill fill) {
        before_value();
        out_.reserve(out_.size() + length + 2);
        out_ += '"';
        const std::size_t at = out_.size();
        out_.resize_and_overwrite(at + length, [&](char* p, std::size_t n) {
            fill(p + at);
            return n;
        });
        out_ += '"';
    }
    void value(const Value& v);

private:
    void before_value();
    void escaped(std::string_view s);
    void newline();

    std::string& out_;
    bool pretty_;
    int depth_ = 0;
    bool first_ = true;      // no member/element written yet at this level
    bool after_key_ = false;
};

// Convenience: the compact or pretty text of a parsed value.
std::string to_string(const Value& v, bool pretty = false);

}  // namespace tf::json
