// A disk that fills up for real: a tmpfs of a few MiB mounted for the test,
// filled up to a chosen number of free bytes. Whatever a full disk stops,
// nothing half made is listed, nothing of the program's own is left behind,
// what was there before stays, and the same call once there is room again
// finishes the work as if it had never failed. Mounting needs root (CI runs
// as root); where it is not allowed the tests are skipped with a message.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>

#include "commands/notes.hpp"
#include "commands/patterns.hpp"
#include "commands/projects.hpp"
#include "commands/stash.hpp"
#include "noisy_samples.hpp"
#include "transfer_fixture.hpp"

namespace tf::test {
namespace {

// The full text of ENOSPC, errno 28. The save test compares it with an error's text() directly,
// the import test wraps it in json_text first, so a change in wording breaks both.
constexpr const char* kNoSpace = "IO error: No space left on device (os error 28)";

// Mounts a tmpfs over a temporary folder for the object's lifetime. A refused mount does not
// throw: mounted() stays false and error() holds the reason, so a caller must check mounted()
// before relying on the size limit.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    // The body runs before dir_ is destroyed, so the folder is no longer a mount point when
    // TempDir goes. MNT_DETACH lets the unmount succeed even while a file on the disk is still
    // open.
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    fs::path operator/(const std::string& rel) const { return dir_ / rel; }

    // Takes all the room but `left` bytes with a file of its own.
    void leave_free(std::uint64_t left) {
        // An earlier filler would count as used space and make the room measured below too small.
        free_all();
        struct statvfs st {};
        ASSERT_EQ(::statvfs(dir_.path().c_str(), &st), 0);
        // f_bavail counts blocks of f_frsize bytes: 1536 free blocks of 4096 bytes are 6,291,456
        // bytes.
        const std::uint64_t room = std::uint64_t{st.f_bavail} * st.f_frsize;
        // With no more than `left` free there is nothing to take. Going on would ask for a length
        // of zero, which posix_fallocate refuses, or wrap the unsigned subtraction.
        if (room <= left) return;
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Reserves real blocks, where a sparse file would take none, and returns the error number
        // instead of setting errno. Whole pages are taken, so slightly less than `left` may stay
        // free: with 4096-byte pages, 6,291,456 bytes of room and 40,000 to leave, 1527 pages go
        // and 36,864 bytes remain.
        EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(room - left)), 0);
        ::close(fd);
    }
    // Removing a filler that is not there is no error, so this may be called at any time.
    void free_all() { fs::remove(filler()); }

private:
    fs::path filler() const { return dir_ / "filler"; }
    TempDir dir_;
    bool mounted_ = false;
    std::string error_;
};

// Every name below dir that a replacement cut short would leave.
std::vector<std::string> temporaries_below(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (is_temporary_name(e.path().filename().native())) found.push_back(e.path().string());
    return found;
}

// Gives each test its own small disk of 6 MiB beside the usual fixture. Skipping in SetUp keeps
// the test body from running, so the tests may take the mount for granted.
class FullDisk : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        disk_ = std::make_unique<SmallDisk>(6u << 20);
        if (!disk_->mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (" << disk_->error()
                         << "): the full-disk tests need to run as root";
    }

    // A new workspace on the small disk, chosen.
    fs::path fresh_workspace() {
        // The workspace is a folder within the disk, so the filler lies beside it and never shows
        // up when the workspace's files are compared. The filler goes before switch_to, which may
        // need room to write.
        const fs::path ws = *disk_ / "ws";
        disk_->free_all();
        fs::remove_all(ws);
        switch_to(ws);
        return ws;
    }

    // Every project, pattern and yarn that the workspace lists is there
    // whole, as an import that never failed left it in `reference`.
    void expect_listed_whole(const fs::path& ws, const fs::path& reference) {
        // Only what is listed gets compared: an item missing from the lists passes, one listed
        // with a file missing or changed does not.
        for (const std::string& id : listed("list_projects"))
            EXPECT_EQ(files_below(ws / "projects" / id), files_below(reference / "projects" / id)) << id;
        for (const std::string& id : listed("list_patterns"))
            EXPECT_EQ(files_below(ws / "patterns" / id), files_below(reference / "patterns" / id)) << id;
        // A yarn is two things on disk, its record and a folder of the same id, so both are
        // compared.
        for (const std::string& id : listed("list_stash")) {
            EXPECT_EQ(slurp(ws / "stash" / (id + ".json")), slurp(reference / "stash" / (id + ".json"))) << id;
            EXPECT_EQ(files_below(ws / "stash" / id), files_below(reference / "stash" / id)) << id;
        }
    }

    std::unique_ptr<SmallDisk> disk_;
};

// An empty prefix puts the files at the top of the archive, as for a single project; "projects/a"
// gives "projects/a/project.json" and so on. Both forms name the patterns pa and pb, which
// pattern_entries supplies.
std::vector<RawEntry> project_entries(const std::string& prefix, const std::string& id, unsigned seed) {
    const std::string p = prefix.empty() ? "" : prefix + "/";
    return {stored_entry(p + "project.json", project_json(id, "Project " + id, {"pa", "pb"})),
            stored_entry(p + "counters.json", "{\"version\":1}"),
            stored_entry(p + "notes/n1.md", noise(60'000, seed)),
            stored_entry(p + "notes/n1.meta.json", "{}"),
            stored_entry(p + "annotations/pa-p0.json", noise(30'000, seed + 1))};
}

std::vector<RawEntry> pattern_entries() {
    return {stored_entry("patterns/pa/meta.json", pattern_json("pa", "A")),
            stored_entry("patterns/pa/chart.pdf", noise(400'000, 7)),
            stored_entry("patterns/pb/meta.json", pattern_json("pb", "B", "photo.png")),
            stored_entry("patterns/pb/photo.png", noise(300'000, 8))};
}

TEST_F(FullDisk, ImportsCutShortListNothingHalfMadeAndARetryFinishesThem) {
    std::vector<RawEntry> one = project_entries("", "solo", 1);
    std::vector<RawEntry> all = project_entries("projects/a", "a", 2);
    for (RawEntry& e : project_entries("projects/b", "b", 3)) all.push_back(std::move(e));
    for (RawEntry& e : pattern_entries()) {
        // The copy has to come first, since the move on the next line leaves e without its
        // contents.
        one.push_back(e);
        all.push_back(std::move(e));
    }
    // y3 has a record but no photo, so a yarn without a folder is covered too.
    const std::vector<RawEntry> stash = {
        stored_entry("containers.json", R"({"version":1,"containers":[)"
                                        R"({"id":"c","name":"C","color_hex":"","shape":"box","canvas_x":0,"canvas_y":0}],)"
                                        R"("updated_at":"t"})"),
        stored_entry("y1.json", "{\"id\":\"y1\"}"), stored_entry("y1/photo.jpg", noise(250'000, 4)),
        stored_entry("y2.json", "{\"id\":\"y2\"}"), stored_entry("y2/photo.jpg", noise(250'000, 5)),
        stored_entry("y3.json", "{\"id\":\"y3\"}")};
    struct Case {
        const char* label;
        const char* command;
        std::vector<RawEntry> entries;
    };
    const Case cases[] = {{"one project", "import_project", one},
                          {"all projects", "import_project", all},
                          {"the stash", "import_stash", stash}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string overwrite = std::string(c.command) == "import_project" ? "[]" : "";
        const fs::path archive = out / "archive.zip";
        spit(archive, build_zip(c.entries));
        TempDir reference;
        // The reference import runs on the ordinary disk, with room to spare, and shows what a
        // finished import looks like.
        switch_to(reference.path());
        ASSERT_TRUE(import_file(c.command, archive, overwrite).ok);

        int cut_short = 0;
        // Each round starts from a new workspace with 40,000 more bytes free, so the import is
        // stopped at a later place each time. The loop ends at the first import that gets through.
        for (std::uint64_t room = 0;; room += 40'000) {
            SCOPED_TRACE(testing::Message() << room << " bytes free");
            const fs::path ws = fresh_workspace();
            disk_->leave_free(room);
            Answer first = import_file(c.command, archive, overwrite);
            if (first.ok) {
                EXPECT_EQ(files_below(ws), files_below(reference.path()));
                break;
            }
            ++cut_short;
            EXPECT_EQ(first.json, json_text(kNoSpace));
            EXPECT_EQ(temporaries_below(ws), std::vector<std::string>{});
            // No folder it made is left empty: a new project's, a pattern's or a yarn's.
            for (const std::string& empty : empty_folders_below(ws))
                EXPECT_TRUE(empty == "patterns/" || empty == "projects/") << empty;
            // This must run before the room is freed and the retry made, which would complete
            // whatever the first attempt left undone.
            expect_listed_whole(ws, reference.path());
            disk_->free_all();
            // The retry works on the same workspace, leftovers included, with the same arguments.
            Answer retry = import_file(c.command, archive, overwrite);
            EXPECT_TRUE(retry.ok) << retry.json;
            EXPECT_EQ(files_below(ws), files_below(reference.path()));
            // tree_below names folders as well, so a stray empty one would show here though
            // files_below matched.
            EXPECT_EQ(tree_below(ws), tree_below(reference.path()));
            // Stops an import that fails for another reason than space from looping forever.
            ASSERT_LT(room, 4'000'000u) << "the import never got through";
        }
        // Guards against a loop that passes without testing much. The stash's two photos of
        // 250,000 bytes cannot fit in 480,000, so at least the 13 rounds from 0 to 480,000 should
        // fail.
        EXPECT_GT(cut_short, 10);
    }
}

// A photo, a note's text or a pattern sent as bytes that does not fit
// leaves what was there before as it was, and says so.
TEST_F(FullDisk, SavesThatDoNotFitKeepWhatWasThere) {
    const fs::path ws = fresh_workspace();
    auto yarn = create_stash_yarn(ctx, NewStashYarn{});
    ASSERT_TRUE(yarn) << yarn.error().text();
    ASSERT_TRUE(import_stash_photo_data(ctx, yarn->id, noisy_picture(200, 1)).wait());
    const fs::path photo = ws / "stash" / yarn->id / "photo.jpg";
    const fs::path record = ws / "stash" / (yarn->id + ".json");
    const std::string old_photo = slurp(photo), old_record = slurp(record);
    // The record must already speak of the first photo, or finding it unchanged later would prove
    // little.
    ASSERT_NE(old_record.find("\"has_photo\": true"), std::string::npos);

    auto project = create_project(ctx, "Socks");
    ASSERT_TRUE(project);
    auto note = create_note(ctx, project->id, "Gauge");
    ASSERT_TRUE(note);
    ASSERT_TRUE(save_note(ctx, project->id, note->id, "22 stitches"));
    const Bytes pdf = [] {
        const std::string s = "%PDF-1.4\n" + noise(300'000, 9);
        return Bytes(s.begin(), s.end());
    }();

    // With the clock moved on, a record rewritten with a new time would no longer equal
    // old_record.
    clock.set("2024-06-01T10:00:00+00:00");
    // The disk stays full through all three attempts below; none of them is given room by the one
    // before.
    disk_->leave_free(0);
    auto stored = import_stash_photo_data(ctx, yarn->id, noisy_picture(800, 2)).wait();
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().text(), kNoSpace);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the photos' bytes.
    EXPECT_TRUE(slurp(photo) == old_photo);
    EXPECT_EQ(slurp(record), old_record);

    auto saved = save_note(ctx, project->id, note->id, noise(200'000, 3));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), kNoSpace);
    EXPECT_EQ(*get_note_content(ctx, project->id, note->id), "22 stitches");

    auto imported = import_pattern_data(ctx, "Chart", "chart.pdf", pdf).wait();
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().text(), kNoSpace);
    EXPECT_EQ(listed("list_patterns"), std::vector<std::string>{});
    EXPECT_EQ(temporaries_below(ws), std::vector<std::string>{});

    disk_->free_all();
    ASSERT_TRUE(import_stash_photo_data(ctx, yarn->id, noisy_picture(800, 2)).wait());
    // Shows that the second picture really differs from the first, so the equality checked on the
    // full disk meant something.
    EXPECT_FALSE(slurp(photo) == old_photo);
    imported = import_pattern_data(ctx, "Chart", "chart.pdf", pdf).wait();
    ASSERT_TRUE(imported) << imported.error().text();
    // Exactly one pattern: the failed attempt must not appear beside the one that succeeded.
    EXPECT_EQ(listed("list_patterns"), std::vector<std::string>{imported->id});
    EXPECT_TRUE(slurp(ws / "patterns" / imported->id / "chart.pdf") == std::string(pdf.begin(), pdf.end()));
}

}  // namespace
}  // namespace tf::test
