#pragma once
// Which host operations the interface may call, from which window and from
// which pages: the grant list, built once at start-up, and the access check
// made for every call from a page. GTK-free, so it is tested on its own.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace tf::host {

// Where the calling page came from: the embedded interface (or, in a
// development build, the development server) is local; anything else remote.
struct Origin {
    bool local = false;
    std::string url;  // remote only
};

struct Caller {
    std::string_view window_label;
    std::string_view webview_label;
    const Origin& origin;
};

// A glob over a whole label ("*" any run, "?" any one character).
class LabelPattern {
public:
    explicit LabelPattern(std::string glob) : glob_(std::move(glob)) {}
    bool matches(std::string_view label) const;
    const std::string& text() const { return glob_; }

private:
    std::string glob_;
};

struct Grant {
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    bool local = true;           // the local origin; otherwise remote_url applies
    LabelPattern remote_url{""};  // remote grants only: pattern over the page URL
    bool admits(const Caller& c) const;
};

struct GrantEntry {
    std::string name;  // "facility:operation"
    std::vector<Grant> grants;
};

// What the access check decided for one call.
enum class Verdict { RunCommand, RunHostOperation, Refused };

class AccessAuthority {
public:
    AccessAuthority(std::vector<GrantEntry> granted, std::vector<GrantEntry> denied);
    AccessAuthority(AccessAuthority&& other) noexcept;

    // The grants of `name` that admit the caller (none when denied, absent or
    // no grant matches).
    std::size_t admitting_grants(std::string_view name, const Caller& caller) const;

    // Program commands (bare names) from the local origin always pass; a
    // prefixed name needs a grant; nothing passes from a remote origin
    // without one.
    Verdict check(std::string_view name, const Caller& caller) const;

    const std::vector<GrantEntry>& granted() const { return granted_; }

private:
    mutable std::mutex mutex_;
    std::vector<GrantEntry> granted_;  // sorted by name, bytewise
    std::vector<GrantEntry> denied_;
};

// A program command has no facility prefix.
bool is_host_operation(std::string_view name);

// The grants of the window "main": one for each of `operations` (the host
// operations that are registered, host_ops.hpp, with a build's own), each
// for the local origin only.
std::vector<GrantEntry> main_window_grants(std::vector<std::string> operations);

}  // namespace tf::host
