#pragma once
// One tallyfold-driver process for a test: requests written as the interface
// sends them, each answer read before the next request goes out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "json/write.hpp"

extern char** environ;

namespace tf::test {

// The workspace is chosen through the driver's folder dialog first; the
// dialog options that follow (--pick PATH, --cancel) answer later dialogs.
class DriverSession {
public:
    explicit DriverSession(const std::filesystem::path& workspace, std::vector<std::string> dialog_options = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string exe = TALLYFOLD_DRIVER_PATH, ws = workspace.string();
        std::vector<std::string> options = {"--pick", ws};
        options.insert(options.end(), dialog_options.begin(), dialog_options.end());
        std::vector<char*> argv = {exe.data()};
        for (std::string& o : options) argv.push_back(o.data());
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
    ~DriverSession() {
        std::fclose(to_);  // end of input: the driver answers what is left and exits
        std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // "ok:<answer JSON>" or "err:<error text>".
    std::string ask(std::string_view cmd, std::string_view args = "{}") {
        const std::string req =
            "{\"id\":" + std::to_string(++n_) + ",\"cmd\":\"" + std::string(cmd) + "\",\"args\":" + std::string(args) + "}\n";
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

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    int n_ = 0;
};

}  // namespace tf::test
