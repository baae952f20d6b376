/*
 * Tests the access check without a window or a page: authorities are built from operation names
 * and asked about callers made by hand. The names come from two sources, a filled HostOperations
 * and builtin_operation_names(), and the first test holds them against each other. The tables
 * after it vary the name, window and origin of a call, and the last tests cover denial, added
 * operations, label patterns and the text of a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host_ops.hpp"
#include "permissions.hpp"

namespace tf::host {
namespace {

// What the host registers: the operations it can run.
std::vector<std::string> registered() {
    HostOperations ops;
    add_builtin_operations(ops);
    return ops.names();
}

AccessAuthority built_in() { return AccessAuthority(main_window_grants(builtin_operation_names()), {}); }

std::vector<std::string> granted_names(const AccessAuthority& a) {
    std::vector<std::string> names;
    for (const GrantEntry& e : a.granted()) names.push_back(e.name);
    return names;
}

TEST(GrantList, IsExactlyTheRegisteredOperationsEachOnceForMain) {
    AccessAuthority a = built_in();
    // registered() comes from a map, sorted and without duplicates, so comparing whole lists
    // catches a missing name, an extra one and one granted twice.
    EXPECT_EQ(granted_names(a), registered());
    for (const GrantEntry& e : a.granted()) {
        // A name without a colon would count as a program command, which the local origin may run
        // without a grant; such an entry would protect nothing.
        EXPECT_TRUE(is_host_operation(e.name)) << e.name;
        // Asserted, not just expected, because the next line takes element 0.
        ASSERT_EQ(e.grants.size(), 1u) << e.name;
        const Grant& g = e.grants[0];
        ASSERT_EQ(g.windows.size(), 1u);
        EXPECT_EQ(g.windows[0].text(), "main");
        // A matching web-view pattern would admit the call whatever the window, so the limit to
        // "main" depends on this list being empty.
        EXPECT_TRUE(g.webviews.empty());
        EXPECT_TRUE(g.local);
    }
}

TEST(AccessCheck, DecidesByNameWindowAndOrigin) {
    AccessAuthority a = built_in();
    // Cases and callers hold references to these origins, so they are named variables that outlive
    // the table.
    const Origin local{true, {}};
    const Origin remote{false, "https://example.org/"};
    struct Case {
        std::string_view name;
        std::string_view window;
        const Origin& origin;
        Verdict expected;
    };
    // "main2" and "Main" are refused because a label must match as a whole and in the same case.
    // "no_such_command" still gives RunCommand: the check does not know which commands exist and
    // leaves that to whoever runs them.
    const Case cases[] = {
        {"window:minimize", "main", local, Verdict::RunHostOperation},
        {"window:minimize", "main2", local, Verdict::Refused},
        {"window:minimize", "Main", local, Verdict::Refused},
        {"window:minimize", "main", remote, Verdict::Refused},
        {"window:start_dragging", "main", local, Verdict::RunHostOperation},
        {"window:internal_toggle_maximize", "main", local, Verdict::RunHostOperation},
        {"webview:set_webview_zoom", "main", local, Verdict::RunHostOperation},
        {"dialog:message", "main", local, Verdict::RunHostOperation},
        // not granted, whatever a facility would offer: the host runs no such operation
        {"fs:scope_app", "main", local, Verdict::Refused},
        {"fs:read_file", "main", local, Verdict::Refused},
        {"dialog:open", "main", local, Verdict::Refused},
        {"menu:popup", "main", local, Verdict::Refused},
        {"tray:new", "main", local, Verdict::Refused},
        {"event:emit", "main", local, Verdict::Refused},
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
    // The window's label serves as the web view's too. The built-in grants have no web-view
    // patterns, so this does not affect the result.
    for (const Case& c : cases)
        EXPECT_EQ(a.check(c.name, Caller{c.window, c.window, c.origin}), c.expected)
            << c.name << " from " << c.window << (c.origin.local ? " (local)" : " (remote)");
}

TEST(AccessCheck, DeniedListWinsOverGrants) {
    std::vector<GrantEntry> denied;
    // Grant{} has no patterns and would admit nobody, yet the call is refused: being listed as
    // denied is enough.
    denied.push_back({"window:minimize", {Grant{}}});
    AccessAuthority a(main_window_grants(builtin_operation_names()), std::move(denied));
    const Origin local{true, {}};
    EXPECT_EQ(a.check("window:minimize", Caller{"main", "main", local}), Verdict::Refused);
    // A denial reaches no further than its own name; the other operations keep their grants.
    EXPECT_EQ(a.check("window:close", Caller{"main", "main", local}), Verdict::RunHostOperation);
}

TEST(AccessCheck, TestOperationsAreGrantedOnlyWhenAdded) {
    std::vector<std::string> with_test = registered();
    // Added at the end and so out of order, since "test:" sorts before "webview:" and "window:".
    // The look-up works only because the authority sorts its list, and the expected names are
    // sorted below to match.
    with_test.push_back("test:queue_dialog_answers");
    // The names are passed as a copy, because main_window_grants moves them out of its argument
    // and they are needed again below.
    AccessAuthority a(main_window_grants(with_test), {});
    std::sort(with_test.begin(), with_test.end());
    EXPECT_EQ(granted_names(a), with_test);
    const Origin local{true, {}};
    EXPECT_EQ(a.check("test:queue_dialog_answers", Caller{"main", "main", local}), Verdict::RunHostOperation);
}

TEST(LabelPattern, GlobsOverTheWholeLabel) {
    struct Case {
        std::string_view pattern, label;
        bool match;
    };
    // "*" matches the empty label since a star may stand for nothing. For "*a*n" on "main" the
    // first star takes m, a matches, the second star takes i and n ends both. "main" on "main2"
    // fails as the 2 is left over.
    const Case cases[] = {
        {"main", "main", true},  {"main", "main2", false}, {"main", "Main", false}, {"main", "", false},
        {"m*", "main", true},    {"*", "", true},          {"ma?n", "main", true},  {"*n", "main", true},
        {"*a*n", "main", true},  {"m*x", "main", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelPattern(std::string(c.pattern)).matches(c.label), c.match) << c.pattern << " ~ " << c.label;
}

TEST(Refusal, NamesTheCallAsMade) {
    // The name appears with its prefix and unchanged, so the message shows which call was refused.
    EXPECT_EQ(not_allowed_text("window:set_title"), "Command window:set_title not allowed by ACL");
}

}  // namespace
}  // namespace tf::host
