#include "answer.hpp"

namespace tf {

Answer Answer::error_text(std::string_view text) {
    std::string s;
    json::Writer w(s);
    w.string(text);
    return {false, std::move(s)};
}

std::string Answer::envelope(std::string_view id_json) const {
    std::string out = "{";
    if (!id_json.empty()) out.append("\"id\":").append(id_json).append(",");
    out.append(ok ? "\"ok\":" : "\"err\":").append(json).append("}");
    return out;
}

}  // namespace tf
