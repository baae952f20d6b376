#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// Without a display the host cannot start: the process says so on standard
// error and ends with status 101, before any window exists.
TEST(Startup, FailureEndsWithStatus101AndAMessage) {
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent " +
                            std::string(TALLYFOLD_PROGRAM_PATH) + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p)) err += buf.data();
    int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_NE(err.find("error while running application"), std::string::npos) << err;
}

}  // namespace
