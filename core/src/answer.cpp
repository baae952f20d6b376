#include "answer.hpp"

namespace tf {

Answer Answer::error_text(std::string_view text) {
    std::string s;
    json::Writer w(s);
    w.string(text);
    return {false, std::move(s)};
}

}  // namespace tf
