// A folder of the workspace that its user may not read or change (locked by
// hand with chmod, by a sync client, or another user's): a command that
// meets it answers the failure it is, and never takes it for empty or gone.
// Permissions lock nothing for root, so when the tests run as root the real
// command driver runs as a spare user (nobody) that owns the workspace; the
// tests are skipped, with a message, only where neither is possible.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver_session.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kSpareUser = 65534;
constexpr gid_t kSpareGroup = 65534;
constexpr const char* kDenied = "err:IO error: Permission denied (os error 13)";

// Whom the driver runs as: the test's own user where it is not root, else the
// spare user, once a child has shown that it can become that user and run
// the driver as it. Empty, with the reason in `why`, where neither works.
std::optional<std::optional<RunAs>> unprivileged_runner(std::string& why) {
    if (::geteuid() != 0) return std::optional<RunAs>{};
    const pid_t child = ::fork();
    if (child < 0) {
        why = "fork failed";
        return std::nullopt;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kSpareGroup, kSpareGroup, kSpareGroup) != 0 ||
            ::setresuid(kSpareUser, kSpareUser, kSpareUser) != 0)
            ::_exit(1);
        ::_exit(::access(TALLYFOLD_DRIVER_PATH, X_OK) == 0 ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::optional<RunAs>{RunAs{kSpareUser, kSpareGroup}};
    why = WIFEXITED(status) && WEXITSTATUS(status) == 2
              ? "user 65534 cannot run " TALLYFOLD_DRIVER_PATH
              : "running as root, and this root cannot become user 65534 (no such user in this namespace?)";
    return std::nullopt;
}

// A folder's permissions set for a while, and put back.
class Locked {
public:
    Locked(fs::path p, fs::perms mode) : path_(std::move(p)), before_(fs::status(path_).permissions()) {
        fs::permissions(path_, mode);
    }
    ~Locked() { fs::permissions(path_, before_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    fs::path path_;
    fs::perms before_;
};

class LockedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto runner = unprivileged_runner(why);
        if (!runner) GTEST_SKIP() << "no user that permissions lock out: " << why;
        as_ = *runner;
        fs::create_directories(ws_);
        if (as_)
            for (const fs::path& p : {dir_.path(), ws_}) ASSERT_EQ(::chown(p.c_str(), as_->uid, as_->gid), 0) << p;
        driver_.emplace(ws_, std::vector<std::string>{}, as_);
        const std::string made = driver_->ask("create_project", R"({"title":"Socks"})");
        ASSERT_TRUE(made.starts_with("ok:")) << made;
        id_ = json::parse(made.substr(3)).value().find("id")->as_string();
        const std::string note = driver_->ask("create_note", project_arg(R"(,"title":"Gauge")"));
        ASSERT_TRUE(note.starts_with("ok:")) << note;
    }
    void TearDown() override { driver_.reset(); }

    std::string ask(std::string_view cmd, std::string_view args = "{}") { return driver_->ask(cmd, args); }
    std::string project_arg(std::string_view more = "") const {
        return R"({"projectId":")" + id_ + "\"" + std::string(more) + "}";
    }
    fs::path project_dir() const { return ws_ / "projects" / id_; }
    // A yarn's id, or nothing where the core refused it.
    std::string create_yarn() {
        const std::string yarn = ask("create_stash_yarn", R"({"yarn":{"brand":"","name":"Rios","colorway":"","color_hex":null,)"
                                                          R"("fiber":"","weight":"worsted","skein_weight_g":null,)"
                                                          R"("skein_length_m":null,"owned_weight_g":null,"owned_length_m":null,)"
                                                          R"("container_id":null,"project_ids":[],"notes":"","used_up":false}})");
        EXPECT_TRUE(yarn.starts_with("ok:")) << yarn;
        if (!yarn.starts_with("ok:")) return {};
        return json::parse(yarn.substr(3)).value().find("id")->as_string();
    }

    // The project as it was made: listed, with its record, counters and note.
    void expect_whole() {
        EXPECT_NE(ask("list_projects").find(id_), std::string::npos);
        EXPECT_TRUE(ask("get_project", project_arg()).starts_with("ok:"));
        EXPECT_TRUE(ask("get_counters", project_arg()).starts_with("ok:"));
        EXPECT_NE(ask("list_notes", project_arg()).find("Gauge"), std::string::npos);
    }

    TempDir dir_;
    fs::path ws_ = dir_ / "ws";
    std::optional<RunAs> as_;
    std::optional<DriverSession> driver_;
    std::string id_;
};

// Only a folder that is not there is empty or not found.
TEST_F(LockedFolder, AFolderThatCannotBeReadIsAFailureNeverEmptyOrGone) {
    struct Case {
        fs::path locked;
        std::string command, args;
    };
    ASSERT_FALSE(create_yarn().empty());
    const Case cases[] = {
        {project_dir() / "notes", "list_notes", project_arg()},
        {project_dir(), "get_project", project_arg()},
        {ws_ / "projects", "list_projects", "{}"},
        {ws_ / "patterns", "list_patterns", "{}"},
        {ws_ / "stash", "list_stash", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        {
            Locked locked(c.locked, fs::perms::none);
            EXPECT_EQ(ask(c.command, c.args), kDenied);
        }
        expect_whole();
    }
}

// A delete that a locked part stops changes nothing: the project stays
// listed and whole, and once the part is free the delete takes it all.
TEST_F(LockedFolder, ADeleteStoppedByALockedPartLeavesTheProjectWhole) {
    struct Case {
        fs::path locked;
        fs::perms mode;
    };
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {project_dir() / "notes", fs::perms::none},  // cannot be listed
        {project_dir() / "notes", read_only},        // its note cannot be taken out
        {project_dir(), read_only},                  // nor the project's own files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locked << " " << static_cast<int>(c.mode));
        {
            Locked locked(c.locked, c.mode);
            EXPECT_EQ(ask("delete_project", project_arg()), kDenied);
            EXPECT_EQ(ask("list_projects").find(id_) != std::string::npos, true);
        }
        expect_whole();
        EXPECT_EQ(fs::directory_iterator(ws_ / "projects")->path().filename(), id_);
    }
    EXPECT_EQ(ask("delete_project", project_arg()), "ok:null");
    EXPECT_TRUE(fs::is_empty(ws_ / "projects"));
}

// The same for a pattern's folder and a yarn's photo folder: a delete that
// a part it cannot take out stops leaves the pattern or the yarn whole.
TEST_F(LockedFolder, ADeleteOfAPatternOrAYarnStoppedByALockedPartChangesNothing) {
    const std::string yarn_id = create_yarn();
    ASSERT_FALSE(yarn_id.empty());
    // A pattern whose page cache is locked, and a yarn whose photo folder
    // is, each with files the removal could take before it met the lock.
    const fs::path pattern = ws_ / "patterns" / "chart";
    const fs::path photos = ws_ / "stash" / yarn_id;
    for (const fs::path& file : {pattern / "chart.pdf", pattern / "meta.json", pattern / "_cache" / "p0.jpg",
                                 photos / "photo.jpg"}) {
        fs::create_directories(file.parent_path());
        spit(file, "x");
        if (as_)
            for (const fs::path& p : {file.parent_path(), file})
                ASSERT_EQ(::chown(p.c_str(), as_->uid, as_->gid), 0) << p;
    }
    if (as_) ASSERT_EQ(::chown(pattern.c_str(), as_->uid, as_->gid), 0);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec;
    {
        Locked locked(pattern / "_cache", read_only);
        EXPECT_EQ(ask("delete_pattern", R"({"patternId":"chart"})"), kDenied);
        for (const char* file : {"chart.pdf", "meta.json", "_cache/p0.jpg"}) EXPECT_TRUE(fs::exists(pattern / file)) << file;
    }
    {
        Locked locked(photos, read_only);
        EXPECT_EQ(ask("delete_stash_yarn", R"({"yarnId":")" + yarn_id + "\"}"), kDenied);
        EXPECT_NE(ask("list_stash").find(yarn_id), std::string::npos);
        EXPECT_TRUE(fs::exists(photos / "photo.jpg"));
    }
    EXPECT_EQ(ask("delete_pattern", R"({"patternId":"chart"})"), "ok:null");
    EXPECT_EQ(ask("delete_stash_yarn", R"({"yarnId":")" + yarn_id + "\"}"), "ok:null");
    EXPECT_FALSE(fs::exists(pattern));
    EXPECT_FALSE(fs::exists(photos));
}

}  // namespace
}  // namespace tf::test
