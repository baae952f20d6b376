// The decoder worker's system-call filter, entered in a child process of
// the test: the status of a descriptor it holds is served, that of a path
// never is, whatever flags the call carries.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "library_files.hpp"
#include "sandbox.hpp"

namespace tf::test {
namespace {

constexpr int kNoFilter = 100;

// Runs `step` (each returns 0 when it behaved) in a child under the filter;
// the child's exit status names the first step that did not.
int under_the_filter(const std::vector<std::function<int()>>& steps) {
    const pid_t child = ::fork();
    if (child == 0) {
        decoder::answer_opens_from_library_files();
        if (decoder::enter_sandbox()) ::_exit(kNoFilter);
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (steps[k]() != 0) ::_exit(static_cast<int>(k + 1));
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DecoderFilter, ServesTheStatusOfHeldDescriptorsAndNeverOfAPath) {
    const int result = under_the_filter({
        // The C library's fstat: newfstatat with an empty path and AT_EMPTY_PATH.
        [] { struct stat st{}; return ::fstat(0, &st) == 0 ? 0 : 1; },
        [] { struct stat st{}; return ::stat("/etc/passwd", &st) != 0 ? 0 : 1; },
        // AT_EMPTY_PATH beside a path that is not empty was let through once.
        [] { struct stat st{}; return ::fstatat(AT_FDCWD, "/etc/passwd", &st, AT_EMPTY_PATH) != 0 ? 0 : 1; },
        [] {
            struct stat st{};
            return ::syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, AT_EMPTY_PATH) != 0 ? 0 : 1;
        },
        [] { struct statx sx{}; return ::statx(AT_FDCWD, "/etc/passwd", 0, STATX_SIZE, &sx) != 0 ? 0 : 1; },
        [] {
            struct statx sx{};
            return ::syscall(SYS_statx, AT_FDCWD, "/etc/passwd", AT_EMPTY_PATH, STATX_SIZE, &sx) != 0 ? 0 : 1;
        },
        [] { return ::open("/etc/passwd", O_RDONLY | O_CLOEXEC) < 0 ? 0 : 1; },
    });
    if (result == kNoFilter) GTEST_SKIP() << "no seccomp here";
    EXPECT_EQ(result, 0) << "step " << result << " was not refused or not served";
}

}  // namespace
}  // namespace tf::test
