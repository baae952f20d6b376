/*
 * Decides whether a call from a page may run. At start-up a list of operation names becomes one
 * grant entry each, and AccessAuthority sorts its granted and denied lists once, in its
 * constructor; after that they are only read. A check counts the grants that admit the caller,
 * then judges by whether the name holds a colon.
 */
#include "permissions.hpp"

#include <algorithm>

namespace tf::host {
namespace {

// Every grant reads the same: the window "main", no web-view pattern, the
// local origin, no scope.
Grant main_window_grant() {
    Grant g;
    g.windows.emplace_back("main");
    g.local = true;
    return g;
}

bool glob_match(std::string_view p, std::string_view s) {
    // Iterative matcher with one backtrack point for the last "*".
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    // "m*x" on "main": m matches, the star first takes nothing, then x fails against a, i and n in
    // turn, the star taking one more character each time. The label ends with x still unmatched,
    // so the answer is false.
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi, ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

const GrantEntry* find_entry(const std::vector<GrantEntry>& list, std::string_view name) {
    // The binary search needs the list sorted by name. Of two entries with one name it finds the
    // first, so the grants for a name belong in a single entry.
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const GrantEntry& e, std::string_view n) { return e.name < n; });
    return it != list.end() && it->name == name ? &*it : nullptr;
}

void sort_by_name(std::vector<GrantEntry>& list) {
    std::sort(list.begin(), list.end(), [](const GrantEntry& a, const GrantEntry& b) { return a.name < b.name; });
}

}  // namespace

bool LabelPattern::matches(std::string_view label) const { return glob_match(glob_, label); }

bool Grant::admits(const Caller& c) const {
    if (local != c.origin.local) return false;
    if (!local && !remote_url.matches(c.origin.url)) return false;
    // One matching label is enough, of the web view or of the window. A grant with neither kind of
    // pattern admits nobody.
    for (const auto& p : webviews)
        if (p.matches(c.webview_label)) return true;
    for (const auto& p : windows)
        if (p.matches(c.window_label)) return true;
    return false;
}

AccessAuthority::AccessAuthority(std::vector<GrantEntry> granted, std::vector<GrantEntry> denied)
    : granted_(std::move(granted)), denied_(std::move(denied)) {
    sort_by_name(granted_);
    sort_by_name(denied_);
}

// A mutex cannot be moved, so the new object starts with its own. The other's is not locked here:
// move an authority before threads share it.
AccessAuthority::AccessAuthority(AccessAuthority&& other) noexcept
    : granted_(std::move(other.granted_)), denied_(std::move(other.denied_)) {}

std::size_t AccessAuthority::admitting_grants(std::string_view name, const Caller& caller) const {
    std::lock_guard lock(mutex_);
    // A denied name is refused to every caller; the grants inside the denied entry are not looked
    // at.
    if (find_entry(denied_, name)) return 0;
    const GrantEntry* entry = find_entry(granted_, name);
    if (!entry) return 0;
    return std::count_if(entry->grants.begin(), entry->grants.end(),
                         [&](const Grant& g) { return g.admits(caller); });
}

Verdict AccessAuthority::check(std::string_view name, const Caller& caller) const {
    // The look-up is made for program commands too, although from the local
    // origin its result does not decide anything for them.
    const std::size_t admitted = admitting_grants(name, caller);
    if (!is_host_operation(name)) {
        if (caller.origin.local || admitted > 0) return Verdict::RunCommand;
        return Verdict::Refused;
    }
    return admitted > 0 ? Verdict::RunHostOperation : Verdict::Refused;
}

bool is_host_operation(std::string_view name) { return name.find(':') != std::string_view::npos; }

std::vector<GrantEntry> main_window_grants(std::vector<std::string> operations) {
    std::vector<GrantEntry> list;
    list.reserve(operations.size());
    for (std::string& name : operations) list.push_back({std::move(name), {main_window_grant()}});
    sort_by_name(list);
    return list;
}

}  // namespace tf::host
