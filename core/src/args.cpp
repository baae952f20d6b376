#include "args.hpp"

namespace tf {

Args::Args(std::string_view command, const Payload& payload) : command_(command) {
    if (std::holds_alternative<std::vector<std::uint8_t>>(payload)) {
        bytes_payload_ = true;
        return;
    }
    auto parsed = json::parse(std::get<std::string>(payload), {.byte_arrays = true});
    if (!parsed) {
        parse_error_ = parsed.error().text();
        return;
    }
    root_ = std::move(*parsed);
    // The host keeps the last value of a key given twice, at every level.
    root_.dedupe_keys_last_wins();
}

std::optional<ArgError> Args::unreadable(std::string_view key) const {
    if (bytes_payload_) return refusal(key, bytes_payload_reason(command_, key));
    if (parse_error_) return refusal(key, *parse_error_);
    return std::nullopt;
}

}  // namespace tf
