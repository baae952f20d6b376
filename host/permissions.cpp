#include "permissions.hpp"

#include <algorithm>
#include <array>

namespace tf::host {
namespace {

// name, number of identical grants. The duplicates come from overlapping
// default permission sets of the facilities; they change no outcome but are
// kept so the list is the one the facilities define.
struct Listed {
    std::string_view name;
    int copies;
};

constexpr Listed kGranted[] = {
    // application
    {"app:bundle_type", 1}, {"app:identifier", 1}, {"app:name", 1}, {"app:register_listener", 1},
    {"app:remove_listener", 1}, {"app:supports_multiple_windows", 1}, {"app:host_version", 1},
    {"app:version", 1},
    // dialogs
    {"dialog:message", 3}, {"dialog:open", 1}, {"dialog:save", 1},
    // events
    {"event:emit", 1}, {"event:emit_to", 1}, {"event:listen", 1}, {"event:unlisten", 1},
    // file system (the two scope groups name no operation)
    {"fs:exists", 1}, {"fs:mkdir", 2}, {"fs:open", 1}, {"fs:read_dir", 2}, {"fs:read_file", 2},
    {"fs:read_text_file", 1}, {"fs:read_text_file_lines", 1}, {"fs:read_text_file_lines_next", 1},
    {"fs:remove", 1}, {"fs:rename", 1}, {"fs:scope_app", 1}, {"fs:scope_app_recursive", 1},
    {"fs:write", 1}, {"fs:write_file", 1},
    // images
    {"image:from_bytes", 1}, {"image:from_path", 1}, {"image:new", 1}, {"image:rgba", 1}, {"image:size", 1},
    // menus
    {"menu:append", 1}, {"menu:create_default", 1}, {"menu:get", 1}, {"menu:insert", 1},
    {"menu:is_checked", 1}, {"menu:is_enabled", 1}, {"menu:items", 1}, {"menu:new", 1}, {"menu:popup", 1},
    {"menu:prepend", 1}, {"menu:remove", 1}, {"menu:remove_at", 1}, {"menu:set_accelerator", 1},
    {"menu:set_as_app_menu", 1}, {"menu:set_as_help_menu", 1}, {"menu:set_as_window_menu", 1},
    {"menu:set_as_windows_menu", 1}, {"menu:set_checked", 1}, {"menu:set_enabled", 1}, {"menu:set_icon", 1},
    {"menu:set_text", 1}, {"menu:text", 1},
    // paths
    {"path:basename", 1}, {"path:dirname", 1}, {"path:extname", 1}, {"path:is_absolute", 1}, {"path:join", 1},
    {"path:normalize", 1}, {"path:resolve", 1}, {"path:resolve_directory", 1},
    // resources
    {"resources:close", 1},
    // tray
    {"tray:get_by_id", 1}, {"tray:new", 1}, {"tray:remove_by_id", 1}, {"tray:set_icon", 1},
    {"tray:set_icon_as_template", 1}, {"tray:set_icon_with_as_template", 1}, {"tray:set_menu", 1},
    {"tray:set_show_menu_on_left_click", 1}, {"tray:set_temp_dir_path", 1}, {"tray:set_title", 1},
    {"tray:set_tooltip", 1}, {"tray:set_visible", 1},
    // web views
    {"webview:get_all_webviews", 1}, {"webview:internal_toggle_devtools", 1}, {"webview:set_webview_zoom", 1},
    {"webview:webview_position", 1}, {"webview:webview_size", 1},
    // windows
    {"window:activity_name", 1}, {"window:available_monitors", 1}, {"window:close", 1},
    {"window:current_monitor", 1}, {"window:cursor_position", 1}, {"window:get_all_windows", 1},
    {"window:inner_position", 1}, {"window:inner_size", 1}, {"window:internal_toggle_maximize", 1},
    {"window:is_always_on_top", 1}, {"window:is_closable", 1}, {"window:is_decorated", 1},
    {"window:is_enabled", 1}, {"window:is_focused", 1}, {"window:is_fullscreen", 1},
    {"window:is_maximizable", 1}, {"window:is_maximized", 1}, {"window:is_minimizable", 1},
    {"window:is_minimized", 1}, {"window:is_resizable", 1}, {"window:is_visible", 1}, {"window:minimize", 1},
    {"window:monitor_from_point", 1}, {"window:outer_position", 1}, {"window:outer_size", 1},
    {"window:primary_monitor", 1}, {"window:scale_factor", 1}, {"window:scene_identifier", 1},
    {"window:start_dragging", 1}, {"window:theme", 1}, {"window:title", 1}, {"window:toggle_maximize", 1},
};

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

AccessAuthority::AccessAuthority(AccessAuthority&& other) noexcept
    : granted_(std::move(other.granted_)), denied_(std::move(other.denied_)) {}

std::size_t AccessAuthority::admitting_grants(std::string_view name, const Caller& caller) const {
    std::lock_guard lock(mutex_);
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

std::vector<GrantEntry> main_window_grants(std::span<const std::string_view> extra_operations) {
    std::vector<GrantEntry> list;
    list.reserve(std::size(kGranted) + extra_operations.size());
    for (const Listed& l : kGranted) list.push_back({std::string(l.name), std::vector<Grant>(l.copies, main_window_grant())});
    for (std::string_view name : extra_operations) list.push_back({std::string(name), {main_window_grant()}});
    sort_by_name(list);
    return list;
}

}  // namespace tf::host
