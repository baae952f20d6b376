/*
 * Tests the whole name and its beginning first, then walks it part by part, so "a/../b" fails at
 * its second part while "a..b" passes.
 */
#include "zip/entry_name.hpp"

namespace tf::zip {

bool is_safe_entry_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    if (name.starts_with('/') || name.starts_with('\\')) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && letter(name[0]) && name[1] == ':') return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of("/\\", start);
        // When no separator is left, npos as the count takes the rest of the name, so a ".." at
        // the very end is tested before the loop accepts.
        if (name.substr(start, end == std::string_view::npos ? end : end - start) == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace tf::zip
