/*
 * Prepares a workspace in the temporary folder before handing that folder to the state, then runs
 * commands found by name, answering an unknown name with an error.
 */
#include "support.hpp"

#include "commands/workspace.hpp"

namespace tf::test {

void WorkspaceFixture::SetUp() {
    auto storage = std::make_shared<DiskStorage>();
    ASSERT_TRUE(init_workspace(root(), *storage, clock));
    state.replace(root());
}

Answer WorkspaceFixture::call(std::string_view name, std::string args_json) {
    const CommandRow* row = find_command(name);
    if (!row) return Answer::error_text(command_not_found_text(name));
    Args args(row->name, Payload(std::move(args_json)));
    return *row->run(ctx, args).wait();
}

}  // namespace tf::test
