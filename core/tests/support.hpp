#pragma once
// Shared test fixtures: a temporary folder, a settable clock and a
// workspace ready for commands.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "clock.hpp"
#include "dispatch.hpp"
#include "scripted_dialogs.hpp"

namespace tf::test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tallyfold-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Makes the file, folder or link at p look last changed `age` before `now`
// (the link itself, never what it points to).
inline void make_older(const std::filesystem::path& p, TimePoint now, std::chrono::minutes age) {
    const auto t = std::chrono::duration_cast<std::chrono::nanoseconds>((now - age).time_since_epoch()).count();
    const timespec times[2] = {{t / 1'000'000'000, t % 1'000'000'000}, {t / 1'000'000'000, t % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A clock that stands still until a test moves it.
class FixedClock final : public Clock {
public:
    explicit FixedClock(std::string_view rfc3339 = "2024-05-01T10:00:00+00:00") { set(rfc3339); }
    TimePoint now() const override {
        std::lock_guard lock(m_);
        return t_;
    }
    void set(std::string_view rfc3339) {
        std::lock_guard lock(m_);
        t_ = *parse_rfc3339(rfc3339);
    }
    void advance(std::chrono::nanoseconds d) {
        std::lock_guard lock(m_);
        t_ += d;
    }

private:
    mutable std::mutex m_;
    TimePoint t_;
};

// The real disk, with one chosen step failing as a full disk would: the
// replacement or the folder making of a path with this name (or this whole
// path).
class FailingStorage final : public DiskStorage {
public:
    explicit FailingStorage(Path fail) : fail_(std::move(fail)) {}
    Status write_atomic(const Path& p, std::string_view b) const override {
        if (hit(p)) return fail(AppError::io_errno(ENOSPC));
        return DiskStorage::write_atomic(p, b);
    }
    Status create_dir_all(const Path& p) const override {
        if (hit(p)) return fail(AppError::io_errno(ENOSPC));
        return DiskStorage::create_dir_all(p);
    }

private:
    bool hit(const Path& p) const { return p == fail_ || p.filename() == fail_; }
    Path fail_;
};

// A storage of a test's own (one that breaks or pauses an operation), taken
// as it is for the workspace the state opens.
inline StorageFactory given(std::shared_ptr<const Storage> storage) {
    return [storage = std::move(storage)](const Path&) { return storage; };
}

// A state with a workspace in a temporary folder (prepared like a chosen
// one), a fixed clock, and `call` to run any command of the table by name.
class WorkspaceFixture : public ::testing::Test {
protected:
    WorkspaceFixture() : ctx{state, dialogs, clock} {}
    void SetUp() override;  // defined in support.cpp

    const std::filesystem::path& root() const { return dir.path(); }

    // Runs a command the way the dispatcher would (async ones inline) and
    // returns its answer.
    Answer call(std::string_view name, std::string args_json = "{}");

    TempDir dir;
    AppState state;
    ScriptedDialogs dialogs;
    FixedClock clock;
    CommandContext ctx;
};

}  // namespace tf::test
