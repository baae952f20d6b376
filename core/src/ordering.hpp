#pragma once
// The orders in which listed records are answered. Keys are compared as
// bytes, unparsed; the sorts are stable, so equal keys keep listing order.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tf {

// std::string compares like memcmp: unsigned bytes, shorter prefix first.
template <class T>
void sort_by_updated_desc(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return b.updated_at < a.updated_at; });
}

template <class T>
void sort_by_created_desc(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return b.created_at < a.created_at; });
}

inline std::vector<std::string> sort_tags(std::set<std::string> tags) {
    return {std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end())};
}

}  // namespace tf
