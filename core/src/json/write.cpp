/*
 * Appends JSON text to a caller's string as the calls come in. Scalars, keys and opening brackets
 * pass through before_value, which decides from depth_, first_ and after_key_ whether a comma or a
 * line break goes in front; closing a level sets first_ for the level around it. Begin and end
 * calls must therefore be balanced. Strings and keys share one escaping routine, and value walks a
 * parsed tree by recursion over the same public calls.
 */
#include "write.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tf::json {

void Writer::newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

void Writer::before_value() {
    // The key has already placed the comma and indentation for the whole member, so its value adds
    // none. Clearing the flag here lets the next key get its own separator.
    if (after_key_) { after_key_ = false; return; }
    if (depth_ == 0) return;
    if (!first_) out_ += ',';
    if (pretty_) newline();
    first_ = false;
}

void Writer::begin_object() { before_value(); out_ += '{'; ++depth_; first_ = true; }
void Writer::begin_array() { before_value(); out_ += '['; ++depth_; first_ = true; }

void Writer::end_object() {
    // The depth drops before the line break so that the closing brace is indented like the line
    // that opened the object.
    --depth_;
    if (pretty_ && !first_) newline();
    out_ += '}';
    // One flag serves all levels: the closed object is itself an element of its parent, so
    // whatever follows there needs a comma.
    first_ = false;
}
void Writer::end_array() {
    --depth_;
    if (pretty_ && !first_) newline();
    out_ += ']';
    first_ = false;
}

void Writer::key(std::string_view k) {
    before_value();
    escaped(k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::null() { before_value(); out_ += "null"; }
void Writer::boolean(bool b) { before_value(); out_ += b ? "true" : "false"; }

void Writer::number(std::uint64_t n) {
    before_value();
    // A 64-bit integer takes at most 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
}
void Writer::number(std::int64_t n) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
}

void Writer::number(double d) {
    // null() calls before_value itself, so this test must come first or the separator would be
    // written twice.
    if (!std::isfinite(d)) { null(); return; }
    before_value();
    if (d == 0) { out_ += std::signbit(d) ? "-0.0" : "0.0"; return; }
    // Shortest round-trip digits, laid out the way ryu does: plain decimals
    // with ".0" for whole numbers up to 1e16, exponent form outside that.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    bool neg = sci.front() == '-';
    if (neg) sci.remove_prefix(1);
    auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) if (c != '.') digits += c;
    // For 1234.5 the text is 1.2345e+03: digits is 12345, exp10 is 3 and kk is 4, so the second
    // branch below gives 1234.5. atoi takes the sign and the leading zero.
    int exp10 = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    int len = static_cast<int>(digits.size());
    int kk = exp10 + 1;  // position of the decimal point after the first digit block
    std::string s;
    if (neg) s += '-';
    if (len <= kk && kk <= 16) {
        s += digits;
        s.append(static_cast<std::size_t>(kk - len), '0');
        s += ".0";
    } else if (0 < kk && kk <= 16) {
        s += digits.substr(0, static_cast<std::size_t>(kk));
        s += '.';
        s += digits.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        // 0.00001 has kk -4, so four zeros go in before the 1; 0.000001 has kk -5 and comes out as
        // 1e-6.
        s += "0.";
        s.append(static_cast<std::size_t>(-kk), '0');
        s += digits;
    } else {
        s += digits[0];
        if (len > 1) { s += '.'; s += digits.substr(1); }
        s += 'e';
        s += std::to_string(kk - 1);
    }
    out_ += s;
}

void Writer::string(std::string_view s) {
    before_value();
    escaped(s);
}

namespace {
// Bytes a JSON string cannot hold as they are: the quote, the backslash and
// the control characters.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> e{};
    for (int b = 0; b < 0x20; ++b) e[b] = true;
    e['"'] = e['\\'] = true;
    return e;
}();
}  // namespace

namespace {
// Where the next byte that needs an escape is, from `from` on (s.size() when
// none). Eight bytes at a time while none of them is a quote, a backslash or
// a control character; a word that may hold one is looked at byte by byte.
std::size_t next_escape(std::string_view s, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::size_t k = from;
    for (; k + 8 <= s.size(); k += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + k, 8);
        // Subtracting 0x20 sets the top bit of a byte that was below it, and ~w drops bytes that
        // had that bit before, as in UTF-8 text. A borrow can also mark a byte above a real hit,
        // so the word only tells that there is one; the byte loop finds where.
        const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
        if (below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) break;
    }
    for (; k < s.size(); ++k)
        if (kNeedsEscape[static_cast<unsigned char>(s[k])]) return k;
    return k;
}
}  // namespace

void Writer::escaped(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out_ += '"';
    // Start of the bytes not yet copied. For a"b the loop copies a, writes the escaped quote and
    // sets run to 2; the append after the loop adds b.
    std::size_t run = 0;
    for (std::size_t k = next_escape(s, 0); k < s.size(); k = next_escape(s, run)) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        out_.append(s.data() + run, k - run);
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out_.append(u, sizeof u);
        }
        }
        run = k + 1;
    }
    out_.append(s.data() + run, s.size() - run);
    out_ += '"';
}

void Writer::value(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: null(); break;
    case Value::Type::Bool: boolean(v.as_bool()); break;
    case Value::Type::UInt: number(v.as_uint()); break;
    case Value::Type::Int: number(v.as_int()); break;
    case Value::Type::Float: number(v.as_float()); break;
    case Value::Type::String: string(v.as_string()); break;
    case Value::Type::Array:
        begin_array();
        for (const Value& e : v.as_array()) value(e);
        end_array();
        break;
    case Value::Type::Object:
        begin_object();
        for (const auto& [k, e] : v.as_object()) { key(k); value(e); }
        end_object();
        break;
    }
}

std::string to_string(const Value& v, bool pretty) {
    std::string s;
    Writer w(s, pretty);
    w.value(v);
    return s;
}

}  // namespace tf::json
