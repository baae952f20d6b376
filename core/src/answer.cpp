#include "answer.hpp"

namespace tf {

Answer Answer::error_text(std::string_view text) {
    std::string s;
    json::Writer w(s);
    w.string(text);
    return {false, std::move(s)};
}

std::string Answer::envelope(std::string_view id_json) const {
    // Sized once: the value may be a page of hundreds of kilobytes.
    std::string out;
    out.reserve(id_json.size() + json.size() + 16);
    out += '{';
    if (!id_json.empty()) out.append("\"id\":").append(id_json).append(",");
    out.append(ok ? "\"ok\":" : "\"err\":").append(json).append("}");
    return out;
}

}  // namespace tf
