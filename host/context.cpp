/*
 * Assembles the application context from constants, with two strict parsers for the values that
 * have a syntax. The configuration is filled first, then the development address and the version
 * go through the parsers, and a malformed one yields a start-up error instead of a context. The
 * granted operation names are gathered last and go into the access authority that the context
 * carries.
 */
#include "context.hpp"

#include <charconv>

#include "error.hpp"
#include "host_ops.hpp"

namespace tf::host {
namespace {

// The whole part must be one decimal number that fits an unsigned: "", "-1", "1a" and an
// overflowing value fail. "0" passes but "01" does not. The error quotes the full version text,
// not just this part.
StartupResult<unsigned> number_part(std::string_view part, std::string_view whole) {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || (part.size() > 1 && part[0] == '0'))
        return std::unexpected(StartupError::invalid_version(whole));
    return n;
}

}  // namespace

StartupResult<SemanticVersion> parse_semver(std::string_view text) {
    SemanticVersion v;
    std::string_view core = text;
    // The build part is cut off before the dash is looked for, because it may hold dashes itself:
    // "1.2.3+a-b" has build "a-b" and no pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
    }
    unsigned* fields[] = {&v.major, &v.minor, &v.patch};
    for (int k = 0; k < 3; ++k) {
        auto dot = core.find('.');
        if ((k < 2) == (dot == std::string_view::npos)) return std::unexpected(StartupError::invalid_version(text));
        TF_TRY_ASSIGN(*fields[k], number_part(core.substr(0, dot), text));
        core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
    }
    return v;
}

StartupResult<DevServer> parse_dev_server(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return std::unexpected(StartupError::invalid_dev_server_address(url));
    auto rest = url.substr(scheme.size());
    auto slash = rest.find('/');
    auto authority = rest.substr(0, slash);
    auto colon = authority.rfind(':');
    // Refuses an empty host, a missing port and an empty port, in that order. For "localhost:1420"
    // the colon is at 9 and the port is the four characters after it.
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == authority.size())
        return std::unexpected(StartupError::invalid_dev_server_address(url));
    for (char c : authority.substr(colon + 1))
        if (c < '0' || c > '9') return std::unexpected(StartupError::invalid_dev_server_address(url));
    // The origin stops before the slash, since Host::is_local_uri expects a '/' right behind it.
    return DevServer{std::string(url), std::string(scheme) + std::string(authority)};
}

StartupResult<AppContext> generated_context(AssetSet assets, std::span<const std::string_view> extra_grants) {
    AppConfig config;
    config.product_name = "Tallyfold";
    config.version = "1.0.0";
    config.identifier = "org.tallyfold.Tallyfold";

    WindowConfig main;
    main.label = "main";
    main.title = "Tallyfold";
    main.page = "index.html";
    main.width = 1200;
    main.height = 800;
    main.min_width = 400;
    main.min_height = 600;
    main.decorated = false;  // the interface draws its own title bar
    main.resizable = true;
    // AppContext::main_window() takes the front of this list, so it must not be empty and the main
    // window must come first.
    config.windows.push_back(std::move(main));

    TF_TRY_ASSIGN(config.dev_server, parse_dev_server("http://localhost:1420/"));

    TF_TRY_ASSIGN(SemanticVersion version, parse_semver(config.version));
    PackageInfo package{"Tallyfold", std::move(version), "", "", "tallyfold"};

    // Exactly the operations the host registers, and a build's own.
    std::vector<std::string> granted = builtin_operation_names();
    granted.insert(granted.end(), extra_grants.begin(), extra_grants.end());
    AccessAuthority authority(main_window_grants(std::move(granted)), {});

    return AppContext{std::move(config), assets, generated::window_icon_png, std::move(package), std::move(authority)};
}

}  // namespace tf::host
