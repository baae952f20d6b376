// A strict JSON reader. Its messages and positions are fixed texts that
// record errors carry to the interface ("EOF while parsing an object at
// line 1 column 1"), so they read the same whatever record is being read.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "text.hpp"
#include "value.hpp"

namespace tf::json {
namespace {

constexpr int kDepthLimit = 128;

// Bytes that stand for themselves inside a string: printable ASCII but the
// quote and the backslash. Anything else takes the careful path.
constexpr std::array<bool, 256> kPlainInString = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\';
    return plain;
}();

// strtod in the "C" locale, whatever the program's own: the window toolkit
// takes the locale from the environment, and a decimal comma would cut
// "1.5e-400" short at the point.
double strtod_c(std::string_view text) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string s(text);
    return c_locale ? ::strtod_l(s.c_str(), nullptr, c_locale) : std::strtod(s.c_str(), nullptr);
}

// The double that a JSON number's text stands for; false when it overflows.
// Underflow to zero (or to a subnormal) is fine.
bool to_double(std::string_view text, double& out) {
#if defined(__cpp_lib_to_chars)
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc()) return !std::isinf(out);
#endif
    out = strtod_c(text);
    return !std::isinf(out);
}

class Parser {
public:
    Parser(std::string_view t, ParseOptions options) : t_(t), options_(options) {}

    std::variant<Value, ParseError> document() {
        Value v;
        if (!value(v, 0)) return err_;
        skip_ws();
        if (i_ < t_.size()) return peek_error("trailing characters"), err_;
        return v;
    }

private:
    std::string_view t_;
    ParseOptions options_;
    std::size_t i_ = 0;
    std::uint32_t line_ = 1;
    std::size_t line_start_ = 0;
    ParseError err_;

    Position pos_at(std::size_t consumed) const {
        Position p{1, 0};
        std::size_t line_start = 0;
        for (std::size_t k = 0; k < consumed && k < t_.size(); ++k)
            if (t_[k] == '\n') { ++p.line; line_start = k + 1; }
        p.column = static_cast<std::uint32_t>(consumed - line_start);
        p.offset = consumed;
        return p;
    }
    // An error after what has been consumed, or one that includes the next byte.
    bool error(const char* msg) { err_ = {msg, pos_at(i_)}; return false; }
    bool peek_error(const char* msg) { err_ = {msg, pos_at(std::min(i_ + 1, t_.size()))}; return false; }

    void skip_ws() {
        // Record files are indented: runs of spaces after a line break are
        // the common case, taken eight at a time.
        constexpr std::uint64_t kEightSpaces = 0x2020202020202020ull;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r') ++i_;
            else if (c == '\n') {
                ++line_;
                line_start_ = ++i_;
                for (std::uint64_t word; i_ + 8 <= t_.size();) {
                    std::memcpy(&word, t_.data() + i_, 8);
                    const std::uint64_t other = word ^ kEightSpaces;  // zero bytes: spaces
                    if (other == 0) { i_ += 8; continue; }
                    if constexpr (std::endian::native == std::endian::little) i_ += std::countr_zero(other) / 8;
                    else i_ += std::countl_zero(other) / 8;
                    break;
                }
            } else break;
        }
    }
    bool at_end() const { return i_ >= t_.size(); }
    char peek() const { return t_[i_]; }

    // Line breaks outside strings are whitespace, so the line counters kept by
    // skip_ws are exact wherever a value ends (errors use the slow count).
    void mark_end(Value& v) {
        v.end = {line_, static_cast<std::uint32_t>(i_ - line_start_), i_};
    }

    bool value(Value& out, int depth) {
        skip_ws();
        if (at_end()) return error("EOF while parsing a value");
        const std::size_t begin = i_;
        char c = peek();
        switch (c) {
        case 'n': if (!ident("null")) return false; out = Value::null(); break;
        case 't': if (!ident("true")) return false; out = Value::boolean(true); break;
        case 'f': if (!ident("false")) return false; out = Value::boolean(false); break;
        case '"': {
            ++i_;
            std::string s;
            if (!string_body(s)) return false;
            out = Value::string(std::move(s));
            break;
        }
        case '[': {
            if (depth >= kDepthLimit) return error("recursion limit exceeded");
            ++i_;
            if (!array(out, depth + 1)) return false;
            break;
        }
        case '{': {
            if (depth >= kDepthLimit) return error("recursion limit exceeded");
            ++i_;
            if (!object(out, depth + 1)) return false;
            break;
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number(out)) return false;
                break;
            }
            return peek_error("expected value");
        }
        out.begin_offset = begin;
        mark_end(out);
        return true;
    }

    bool ident(std::string_view word) {
        for (char w : word) {
            if (at_end()) return error("EOF while parsing a value");
            char c = t_[i_++];
            if (c != w) return error("expected ident");
        }
        return true;
    }

    static void append_utf8(std::string& s, std::uint32_t cp) {
        if (cp < 0x80) s += static_cast<char>(cp);
        else if (cp < 0x800) { s += static_cast<char>(0xC0 | (cp >> 6)); s += static_cast<char>(0x80 | (cp & 0x3F)); }
        else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12)); s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18)); s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(std::uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return error("EOF while parsing a string");
            char c = t_[i_++];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return error("invalid escape");
            out = out * 16 + d;
        }
        return true;
    }

    // Text that is not UTF-8 is refused here, not only when a file is read:
    // a command argument carrying it would otherwise be stored and make its
    // record unreadable.
    bool string_body(std::string& s) {
        // Most strings are plain ASCII without escapes: one scan, one copy.
        const std::size_t first = i_;
        while (i_ < t_.size() && kPlainInString[static_cast<unsigned char>(t_[i_])]) ++i_;
        if (i_ < t_.size() && t_[i_] == '"') {
            s.assign(t_.data() + first, i_ - first);
            ++i_;
            return true;
        }
        i_ = first;
        for (;;) {
            std::size_t start = i_;
            for (;;) {
                while (i_ < t_.size() && t_[i_] != '"' && t_[i_] != '\\' &&
                       static_cast<unsigned char>(t_[i_]) >= 0x20 && static_cast<unsigned char>(t_[i_]) < 0x80)
                    ++i_;
                if (i_ >= t_.size() || static_cast<unsigned char>(t_[i_]) < 0x80) break;
                const std::size_t n = utf8_sequence_length(t_, i_);
                if (n == 0) return peek_error("invalid unicode code point");
                i_ += n;
            }
            s.append(t_.substr(start, i_ - start));
            if (at_end()) return error("EOF while parsing a string");
            char c = t_[i_++];
            if (c == '"') return true;
            if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
            if (at_end()) return error("EOF while parsing a string");
            char e = t_[i_++];
            switch (e) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case '/': s += '/'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                std::uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') {
                        if (i_ >= t_.size()) return error("EOF while parsing a string");
                        return error("unexpected end of hex escape");
                    }
                    i_ += 2;
                    std::uint32_t lo;
                    if (!hex4(lo)) return false;
                    if (lo < 0xDC00 || lo > 0xDFFF) return error("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                append_utf8(s, cp);
                break;
            }
            default: return error("invalid escape");
            }
        }
    }

    bool digits_follow() const { return i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9'; }

    bool number(Value& out) {
        std::size_t start = i_;
        bool negative = false;
        if (peek() == '-') { negative = true; ++i_; }
        if (at_end()) return error("EOF while parsing a value");
        if (!digits_follow()) return peek_error("invalid number");
        if (t_[i_] == '0') {
            ++i_;
            if (digits_follow()) return peek_error("invalid number");
        } else {
            while (digits_follow()) ++i_;
        }
        bool is_float = false;
        if (i_ < t_.size() && t_[i_] == '.') {
            is_float = true;
            ++i_;
            if (at_end()) return error("EOF while parsing a value");
            if (!digits_follow()) return peek_error("invalid number");
            while (digits_follow()) ++i_;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            is_float = true;
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (at_end()) return error("EOF while parsing a value");
            if (!digits_follow()) return peek_error("invalid number");
            while (digits_follow()) ++i_;
        }
        std::string_view text = t_.substr(start, i_ - start);
        if (!is_float) {
            std::string_view mag = negative ? text.substr(1) : text;
            std::uint64_t u = 0;
            auto [p, ec] = std::from_chars(mag.data(), mag.data() + mag.size(), u);
            if (ec == std::errc() && p == mag.data() + mag.size()) {
                if (!negative) { out = Value::uint(u); return true; }
                if (u == 0) { out = Value::uint(0); return true; }
                if (u <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                    out = Value::int_(u == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(u));
                    return true;
                }
            }
            // Too large for 64 bits: read as floating point, as the writer would.
        }
        double d = 0;
        if (!to_double(text, d)) return error("number out of range");
        out = Value::floating(d);
        return true;
    }

    // Elements and members are gathered on stacks shared by every level and
    // moved into a container of the exact size once the level is closed:
    // no container is grown element by element.
    std::vector<Value> elements_;
    std::vector<Member> members_;

    // The elements straight into bytes, when every one of them is an integer
    // 0 to 255 written as plain digits; otherwise nothing is consumed and the
    // array is read as any other (which also finds whatever is wrong in it).
    bool byte_array(Value& out) {
        const std::size_t start = i_, start_line_start = line_start_;
        const std::uint32_t start_line = line_;
        std::vector<std::uint8_t> bytes;
        for (;;) {
            unsigned n = 0;
            const std::size_t first = i_;
            while (digits_follow() && i_ - first < 3) n = n * 10 + static_cast<unsigned>(t_[i_++] - '0');
            const std::size_t len = i_ - first;
            if (len == 0 || n > 255 || (len > 1 && t_[first] == '0') || digits_follow()) break;
            bytes.push_back(static_cast<std::uint8_t>(n));
            skip_ws();
            if (at_end()) break;
            const char c = t_[i_++];
            if (c == ']') {
                bytes.shrink_to_fit();
                out = Value::bytes(std::move(bytes));
                return true;
            }
            if (c != ',') break;
            skip_ws();
        }
        i_ = start;
        line_ = start_line;
        line_start_ = start_line_start;
        return false;
    }

    bool array(Value& out, int depth) {
        skip_ws();
        if (at_end()) return error("EOF while parsing a list");
        if (peek() == ']') { ++i_; out = Value::array({}); return true; }
        if (options_.byte_arrays && byte_array(out)) return true;
        const std::size_t mark = elements_.size();
        for (;;) {
            Value v;
            if (!value(v, depth)) return false;
            elements_.push_back(std::move(v));
            skip_ws();
            if (at_end()) return error("EOF while parsing a list");
            char c = peek();
            if (c == ']') { ++i_; break; }
            if (c != ',') return peek_error("expected `,` or `]`");
            ++i_;
            skip_ws();
            if (!at_end() && peek() == ']') return peek_error("trailing comma");
        }
        Array items(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(mark)),
                    std::make_move_iterator(elements_.end()));
        elements_.resize(mark);
        out = Value::array(std::move(items));
        return true;
    }

    bool object(Value& out, int depth) {
        skip_ws();
        if (at_end()) return error("EOF while parsing an object");
        if (peek() == '}') { ++i_; out = Value::object({}); return true; }
        const std::size_t mark = members_.size();
        for (;;) {
            skip_ws();
            if (at_end()) return error("EOF while parsing an object");
            if (peek() == '}') return peek_error("trailing comma");
            if (peek() != '"') return peek_error("key must be a string");
            ++i_;
            std::string key;
            if (!string_body(key)) return false;
            skip_ws();
            if (at_end()) return error("EOF while parsing an object");
            if (peek() != ':') return peek_error("expected `:`");
            ++i_;
            Value v;
            if (!value(v, depth)) return false;
            members_.emplace_back(std::move(key), std::move(v));
            skip_ws();
            if (at_end()) return error("EOF while parsing an object");
            char c = peek();
            if (c == '}') { ++i_; break; }
            if (c != ',') return peek_error("expected `,` or `}`");
            ++i_;
        }
        Object members(std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(mark)),
                       std::make_move_iterator(members_.end()));
        members_.resize(mark);
        out = Value::object(std::move(members));
        return true;
    }
};

}  // namespace

Expected<Value, ParseError> parse(std::string_view text, ParseOptions options) {
    auto parsed = Parser(text, options).document();
    if (auto* error = std::get_if<ParseError>(&parsed)) return std::unexpected(std::move(*error));
    return std::move(std::get<Value>(parsed));
}

}  // namespace tf::json
