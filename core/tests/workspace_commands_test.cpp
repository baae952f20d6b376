#include "commands/workspace.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

using Workspace = WorkspaceFixture;

TEST_F(Workspace, NewFolderGetsDefaultFileAndSettingsReadBack) {
    EXPECT_EQ(slurp(root() / "workspace.json"),
              "{\n  \"version\": 1,\n  \"theme\": \"latte\",\n  \"last_open_project_id\": null,\n"
              "  \"portrait_counters_bottom\": false,\n  \"custom_themes\": [],\n"
              "  \"stash_weight_unit\": \"g\",\n  \"stash_length_unit\": \"m\",\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    Answer a = call("get_workspace_settings");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json,
              R"({"theme":"latte","last_open_project_id":null,"portrait_counters_bottom":false,)"
              R"("custom_themes":[],"stash_weight_unit":"g","stash_length_unit":"m"})");
}

}  // namespace
}  // namespace tf::test
