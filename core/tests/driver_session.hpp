#pragma once
// One tallyfold-driver process for a test: requests written as the interface
// sends them, each answer read before the next request goes out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "json/write.hpp"

extern char** environ;

namespace tf::test {

// Whom a driver runs as, where that is not the test's own user.
struct RunAs {
    uid_t uid;
    gid_t gid;
};

// The workspace is chosen through the driver's folder dialog first; the
// dialog options that follow (--pick PATH, --cancel) answer later dialogs.
class DriverSession {
public:
    explicit DriverSession(const std::filesystem::path& workspace, std::vector<std::string> dialog_options = {},
                           std::optional<RunAs> as = std::nullopt) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::string exe = TALLYFOLD_DRIVER_PATH, ws = workspace.string();
        std::vector<std::string> options = {"--pick", ws};
        options.insert(options.end(), dialog_options.begin(), dialog_options.end());
        std::vector<char*> argv = {exe.data()};
        for (std::string& o : options) argv.push_back(o.data());
        argv.push_back(nullptr);
        // Forked by hand, as no spawn can change the user; only
        // async-signal-safe calls from here to exec.
        pid_ = ::fork();
        if (pid_ == 0) {
            if (as && (::setgroups(0, nullptr) != 0 || ::setresgid(as->gid, as->gid, as->gid) != 0 ||
                       ::setresuid(as->uid, as->uid, as->uid) != 0))
                ::_exit(126);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execve(exe.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        if (pid_ < 0) throw std::runtime_error("fork");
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
