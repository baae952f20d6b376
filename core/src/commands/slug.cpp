#include "commands/slug.hpp"

namespace tf {
namespace {

constexpr std::size_t kMaxSlugBytes = 40;

// The title's characters after Unicode lower-casing, each mapped to an ASCII
// letter or digit or to '-'. Of all characters outside ASCII, only two have a
// lower-case form holding ASCII: U+0130 (capital I with dot above, which
// becomes 'i' and a combining dot) and U+212A (the Kelvin sign, which becomes
// 'k'). Every other character outside ASCII stays outside it, so it maps to
// '-' whatever its lower-case form is, and a small table serves instead of
// the whole Unicode case data. Bytes are walked one at a time: a run of '-'
// merges later, so how many '-' one character gives does not matter.
std::string map_slug_chars(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (std::size_t k = 0; k < title.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(title[k]);
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
        else if (title.substr(k, 2) == "\xC4\xB0") { out += "i-"; k += 1; }       // U+0130
        else if (title.substr(k, 3) == "\xE2\x84\xAA") { out += 'k'; k += 2; }    // U+212A
        else out += '-';
    }
    return out;
}

}  // namespace

std::string slug_from_title(std::string_view title) {
    const std::string mapped = map_slug_chars(title);
    std::string slug;
    slug.reserve(mapped.size());
    for (std::size_t k = 0; k < mapped.size(); ++k) {
        if (mapped[k] != '-') { slug += mapped[k]; continue; }
        // A '-' stays only between two kept pieces.
        if (!slug.empty() && slug.back() != '-') slug += '-';
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    if (slug.empty()) return "project";
    // Cut after merging, so the kept slug may end in '-'.
    if (slug.size() > kMaxSlugBytes) slug.resize(kMaxSlugBytes);
    return slug;
}

std::string project_id_from_title(std::string_view title, std::string_view uuid) {
    return slug_from_title(title) + "-" + std::string(uuid.substr(0, 8));
}

}  // namespace tf
