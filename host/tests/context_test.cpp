/*
 * Checks what start-up needs before a window exists: the generated context, the parsers for the
 * version and the development server's address, and the wording of the errors. The parser tests
 * pair a good input with near misses. The error tests compare whole strings, so a change of
 * wording in startup_error.cpp has to be made here too.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "context.hpp"
#include "host_ops.hpp"

namespace tf::host {
namespace {

TEST(GeneratedContext, DescribesTheOneFramelessMainWindow) {
    // No extra grants are passed, so the granted list compared below has to match the built-in
    // operations alone.
    auto ctx = generated_context(AssetSet::embedded());
    ASSERT_TRUE(ctx) << ctx.error().text();
    ASSERT_EQ(ctx->config.windows.size(), 1u);
    const WindowConfig& w = ctx->main_window();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Tallyfold");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1200, 800));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(400, 600));
    EXPECT_FALSE(w.decorated);
    EXPECT_TRUE(w.resizable);
    EXPECT_FALSE(w.zoom_hotkeys);
    EXPECT_FALSE(w.private_browsing);
    EXPECT_EQ(ctx->config.product_name, "Tallyfold");
    EXPECT_EQ(ctx->package.package_name, "tallyfold");
    EXPECT_EQ(ctx->package.version.major, 1u);
    EXPECT_EQ(ctx->package.version.minor, 0u);
    EXPECT_EQ(ctx->package.version.patch, 0u);
    EXPECT_EQ(ctx->config.dev_server.origin, "http://localhost:1420");
    // The host grants what it registers, and nothing more.
    std::vector<std::string> granted;
    for (const GrantEntry& e : ctx->authority.granted()) granted.push_back(e.name);
    HostOperations registered;
    add_builtin_operations(registered);
    // Compared as lists, order included: the authority sorts its entries bytewise, and names()
    // walks a map with the same order.
    EXPECT_EQ(granted, registered.names());
    // The window icon is the 32-pixel PNG of the program's own data.
    ASSERT_GT(ctx->window_icon_png.size(), 24u);
    // A PNG file starts with one non-ASCII byte followed by the letters PNG, hence three
    // characters from offset 1. The size check before it keeps the read within the data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ctx->window_icon_png.data()) + 1, 3), "PNG");
}

TEST(SemanticVersion, ParsesAndRefuses) {
    // The plus sign ends the pre-release and starts the build part. Dots within those two do not
    // count towards the three numbers.
    auto v = parse_semver("1.20.3-beta.1+build.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 20u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, "beta.1");
    EXPECT_EQ(v->build, "build.5");
    // Too few or too many numbers, a leading zero, letters and an empty part are each refused;
    // nothing is filled in, so "1.0" does not become 1.0.0.
    for (std::string_view bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "a.b.c", "1..0", "1.0.x"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(DevServer, NeedsHostAndPort) {
    EXPECT_TRUE(parse_dev_server("http://localhost:1420/"));
    // In turn: no scheme, no port, no host, and a port that is not a number.
    for (std::string_view bad : {"localhost:1420", "http://localhost/", "http://:1420/", "http://localhost:14x0/"})
        EXPECT_FALSE(parse_dev_server(bad)) << bad;
}

// What start-up prints before it gives up is all a person has to go on, and
// what a report quotes: the texts stay as they are.
TEST(StartupError, TextsNameWhatFailed) {
    // The message quotes the input in full, not just the part that did not parse.
    EXPECT_EQ(parse_semver("1.0").error().text(), "invalid version \"1.0\"");
    EXPECT_EQ(parse_semver("1.0.x").error().text(), "invalid version \"1.0.x\"");
    EXPECT_EQ(parse_dev_server("http://localhost/").error().text(),
              "invalid development server address \"http://localhost/\"");
    EXPECT_EQ(StartupError::context_failed(StartupError::no_context_built()).text(),
              "the generated application context failed during its creation: no result");
    // EAGAIN is 11 on Linux, and the wording is the C library's, so this text holds for that
    // platform.
    EXPECT_EQ(StartupError::no_context_thread(EAGAIN).text(),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(StartupError::no_session_bus(nullptr).text(),
              "error while running application: cannot register on the session bus: unknown error");
}

}  // namespace
}  // namespace tf::host
