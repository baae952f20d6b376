#include <gtest/gtest.h>

#include <algorithm>

#include "permissions.hpp"

namespace tf::host {
namespace {

AccessAuthority built_in() { return AccessAuthority(main_window_grants(), {}); }

TEST(GrantList, HoldsTheMainWindowsOperationsSortedWithTheirCopies) {
    AccessAuthority a = built_in();
    const auto& list = a.granted();
    ASSERT_EQ(list.size(), 114u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& x, auto& y) { return x.name < y.name; }));
    std::size_t grants = 0;
    for (const GrantEntry& e : list) {
        EXPECT_TRUE(is_host_operation(e.name)) << e.name;
        grants += e.grants.size();
        for (const Grant& g : e.grants) {
            ASSERT_EQ(g.windows.size(), 1u);
            EXPECT_EQ(g.windows[0].text(), "main");
            EXPECT_TRUE(g.webviews.empty());
            EXPECT_TRUE(g.local);
        }
    }
    EXPECT_EQ(grants, 114u + 2 + 1 + 1 + 1);  // the message box thrice; mkdir, read_dir, read_file twice
    auto copies = [&](std::string_view name) {
        auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.name == name; });
        return it == list.end() ? 0u : it->grants.size();
    };
    EXPECT_EQ(copies("dialog:message"), 3u);
    EXPECT_EQ(copies("fs:mkdir"), 2u);
    EXPECT_EQ(copies("fs:read_dir"), 2u);
    EXPECT_EQ(copies("fs:read_file"), 2u);
}

TEST(GrantList, FacilitiesHaveTheirNumberOfEntries) {
    AccessAuthority a = built_in();
    const std::pair<std::string_view, int> facilities[] = {
        {"app", 8}, {"dialog", 3}, {"event", 4}, {"fs", 14}, {"image", 5}, {"menu", 22},
        {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 5}, {"window", 32},
    };
    for (auto [facility, count] : facilities) {
        auto n = std::count_if(a.granted().begin(), a.granted().end(),
                               [&](auto& e) { return e.name.starts_with(std::string(facility) + ":"); });
        EXPECT_EQ(n, count) << facility;
    }
}

TEST(AccessCheck, DecidesByNameWindowAndOrigin) {
    AccessAuthority a = built_in();
    const Origin local{true, {}};
    const Origin remote{false, "https://example.org/"};
    struct Case {
        std::string_view name;
        std::string_view window;
        const Origin& origin;
        Verdict expected;
    };
    const Case cases[] = {
        {"window:minimize", "main", local, Verdict::RunHostOperation},
        {"window:minimize", "main2", local, Verdict::Refused},
        {"window:minimize", "Main", local, Verdict::Refused},
        {"window:minimize", "main", remote, Verdict::Refused},
        {"window:start_dragging", "main", local, Verdict::RunHostOperation},
        {"window:internal_toggle_maximize", "main", local, Verdict::RunHostOperation},
        {"webview:set_webview_zoom", "main", local, Verdict::RunHostOperation},
        {"dialog:message", "main", local, Verdict::RunHostOperation},
        {"fs:scope_app", "main", local, Verdict::RunHostOperation},
        // not granted
        {"window:set_title", "main", local, Verdict::Refused},
        {"window:set_size", "main", local, Verdict::Refused},
        {"window:show", "main", local, Verdict::Refused},
        {"dialog:confirm", "main", local, Verdict::Refused},
        {"dialog:ask", "main", local, Verdict::Refused},
        {"fs:copy_file", "main", local, Verdict::Refused},
        {"fs:write_text_file", "main", local, Verdict::Refused},
        {"fs:stat", "main", local, Verdict::Refused},
        {"webview:create_webview", "main", local, Verdict::Refused},
        {"test:queue_dialog_answers", "main", local, Verdict::Refused},
        // program commands: never refused from the embedded interface, from any window
        {"increment_main", "main", local, Verdict::RunCommand},
        {"increment_main", "other", local, Verdict::RunCommand},
        {"no_such_command", "main", local, Verdict::RunCommand},
        {"increment_main", "main", remote, Verdict::Refused},
        {"get_workspace_path", "main", remote, Verdict::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.check(c.name, Caller{c.window, c.window, c.origin}), c.expected)
            << c.name << " from " << c.window << (c.origin.local ? " (local)" : " (remote)");
}

TEST(AccessCheck, DeniedListWinsOverGrants) {
    std::vector<GrantEntry> denied;
    denied.push_back({"window:minimize", {Grant{}}});
    AccessAuthority a(main_window_grants(), std::move(denied));
    const Origin local{true, {}};
    EXPECT_EQ(a.check("window:minimize", Caller{"main", "main", local}), Verdict::Refused);
    EXPECT_EQ(a.check("window:close", Caller{"main", "main", local}), Verdict::RunHostOperation);
}

TEST(AccessCheck, TestOperationsAreGrantedOnlyWhenAdded) {
    constexpr std::string_view extra[] = {"test:queue_dialog_answers"};
    AccessAuthority a(main_window_grants(extra), {});
    EXPECT_EQ(a.granted().size(), 115u);
    const Origin local{true, {}};
    EXPECT_EQ(a.check("test:queue_dialog_answers", Caller{"main", "main", local}), Verdict::RunHostOperation);
}

TEST(LabelPattern, GlobsOverTheWholeLabel) {
    struct Case {
        std::string_view pattern, label;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},  {"main", "main2", false}, {"main", "Main", false}, {"main", "", false},
        {"m*", "main", true},    {"*", "", true},          {"ma?n", "main", true},  {"*n", "main", true},
        {"*a*n", "main", true},  {"m*x", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelPattern(std::string(c.pattern)).matches(c.label), c.match) << c.pattern << " ~ " << c.label;
}

TEST(Refusal, NamesTheCallAsMade) {
    EXPECT_EQ(not_allowed_text("window:set_title"), "Command window:set_title not allowed by ACL");
}

}  // namespace
}  // namespace tf::host
