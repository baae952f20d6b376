#pragma once
// The answer of one call: the compact JSON text of the value, or the error
// text as a JSON string.
#include <string>
#include <string_view>

#include "base64.hpp"
#include "error.hpp"
#include "json/write.hpp"
#include "records/record.hpp"

namespace tf {

struct Answer {
    bool ok = false;
    std::string json;  // ok: the value; otherwise a JSON string holding the error text

    static Answer value_json(std::string text) { return {true, std::move(text)}; }
    static Answer error_text(std::string_view text);
    static Answer error(const AppError& e) { return error_text(e.text()); }

    // The answer as one JSON object on its way back: {"ok":<value>} or
    // {"err":<text>}, led by "id" when the caller numbers its calls.
    std::string envelope(std::string_view id_json = {}) const;
};

namespace rec {
// A data URL goes straight into the answer's text, written once (base64.hpp).
inline void write_value(json::Writer& w, const DataUrl& url) {
    w.unescaped_string(url.length(), [&](char* at) { url.write_to(at); });
}
}  // namespace rec

// A body's result as an answer: records and lists compact, a Status as null.
template <class T>
Answer answer(const Result<T>& r) {
    if (!r) return Answer::error(r.error());
    std::string s;
    s.reserve(128);
    json::Writer w(s);
    if constexpr (std::is_void_v<T>) w.null();
    else rec::write_value(w, *r);
    return Answer::value_json(std::move(s));
}

}  // namespace tf
