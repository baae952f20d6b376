#pragma once
// The built-in application context: everything the host needs before it can
// run, assembled from constants on the start-up thread and read-only after.
// Nothing in it comes from a file, the command line or the environment.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"
#include "permissions.hpp"
#include "startup_error.hpp"

namespace tf::host {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string page;  // of the embedded interface
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool decorated = true;
    bool resizable = true;
    bool files_dropped_taken_by_host = true;  // the interface has no drop targets
    bool zoom_hotkeys = false;                // the interface zooms itself
    bool private_browsing = false;            // local storage must survive a restart
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
};
StartupResult<SemanticVersion> parse_semver(std::string_view text);

struct DevServer {
    std::string url;   // "http://localhost:1420/"
    std::string origin;  // "http://localhost:1420"
};
StartupResult<DevServer> parse_dev_server(std::string_view url);

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    DevServer dev_server;  // used by development builds only
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors, description;
    std::string package_name;
};

struct AppContext {
    AppConfig config;
    AssetSet assets;
    std::span<const unsigned char> window_icon_png;  // 32 x 32, borrowed from read-only data
    PackageInfo package;
    AccessAuthority authority;

    const WindowConfig& main_window() const { return config.windows.front(); }
};

// extra_grants: host operations that exist only in the test build.
StartupResult<AppContext> generated_context(AssetSet assets, std::span<const std::string_view> extra_grants = {});

// The scheme and origin of the embedded interface. Its local storage belongs
// to this origin, so it must never change between releases.
inline constexpr std::string_view kAssetScheme = "tallyfold";
inline constexpr std::string_view kLocalOrigin = "tallyfold://localhost";

}  // namespace tf::host
