#pragma once
// tallyfold-driver as a process a test can kill at any moment: requests go
// out and answers come back one line at a time over one socket.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace tf::test {

// tallyfold-driver on one socket for its input and output (a socket, so a
// write to a killed driver fails with EPIPE instead of raising SIGPIPE here).
class KillableDriver {
public:
    // `launcher`, when given, is the program (with its options) that runs
    // the driver, found on the PATH: strace, to kill it at a chosen call.
    explicit KillableDriver(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {}) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
        Fd mine(ends[0]), theirs(ends[1]);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, theirs.get(), 0);
        posix_spawn_file_actions_adddup2(&fa, theirs.get(), 1);
        std::vector<std::string> all = launcher;
        all.push_back(TALLYFOLD_DRIVER_PATH);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = ::posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
        sock_ = std::move(mine);
    }
    ~KillableDriver() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    KillableDriver(const KillableDriver&) = delete;
    KillableDriver& operator=(const KillableDriver&) = delete;

    pid_t pid() const { return pid_; }

    bool send(std::string_view line) {
        std::string data = std::string(line) + "\n";
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(sock_.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next answer line; nullopt once the driver is gone.
    std::optional<std::string> read_line() {
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            char chunk[4096];
            ssize_t n = ::recv(sock_.get(), chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Reaps the process and gives its wait status.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return status;
    }

private:
    class Fd {
    public:
        explicit Fd(int fd = -1) : fd_(fd) {}
        ~Fd() { reset(); }
        Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
        Fd& operator=(Fd&& o) noexcept {
            if (this != &o) { reset(); fd_ = std::exchange(o.fd_, -1); }
            return *this;
        }
        int get() const { return fd_; }
        void reset() { if (fd_ >= 0) ::close(fd_); fd_ = -1; }

    private:
        int fd_;
    };

    pid_t pid_ = -1;
    Fd sock_;
    std::string buf_;
};

}  // namespace tf::test
