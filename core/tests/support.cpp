#include "support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "commands/workspace.hpp"
#include "json/value.hpp"

extern char** environ;

namespace tf::test {

void WorkspaceFixture::SetUp() {
    auto storage = std::make_shared<DiskStorage>();
    ASSERT_TRUE(init_workspace(root(), *storage, clock));
    state.replace(root(), storage);
}

Answer WorkspaceFixture::call(std::string_view name, std::string args_json) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return Answer::error_text(command_not_found_text(name));
    Args args(spec->name, Payload(std::move(args_json)));
    return spec->run(ctx, args);
}

DriverSession::DriverSession(const std::filesystem::path& workspace, std::vector<std::string> dialog_args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string exe = TALLYFOLD_DRIVER_PATH, pick = "--pick", ws = workspace.string();
    std::vector<char*> argv = {exe.data(), pick.data(), ws.data()};
    for (std::string& a : dialog_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    if (rc != 0) throw std::runtime_error("posix_spawn");
    EXPECT_EQ(ask("choose_workspace"), "ok:\"" + ws + "\"");
}

DriverSession::~DriverSession() {
    std::fclose(to_);  // end of input: the driver answers what is left and exits
    std::fclose(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::string DriverSession::ask(std::string_view cmd, std::string_view args) {
    const std::string req = "{\"id\":" + std::to_string(++n_) + ",\"cmd\":\"" + std::string(cmd) +
                            "\",\"args\":" + std::string(args) + "}\n";
    std::fputs(req.c_str(), to_);
    std::fflush(to_);
    char* line = nullptr;
    std::size_t cap = 0;
    const ssize_t got = ::getline(&line, &cap, from_);
    std::string text = got > 0 ? std::string(line, static_cast<std::size_t>(got)) : "";
    std::free(line);
    auto parsed = json::parse(text);
    if (!parsed) return "bad answer line: " + text;
    const json::Value& v = *parsed;
    if (const json::Value* ok = v.find("ok")) return "ok:" + json::to_string(*ok);
    return "err:" + v.find("err")->as_string();
}

}  // namespace tf::test
