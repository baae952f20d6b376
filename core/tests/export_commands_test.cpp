#include <chrono>
#include <iostream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "commands/export.hpp"
#include "exfat_disk.hpp"
#include "killable_driver.hpp"
#include "paths.hpp"
#include "transfer_fixture.hpp"
#include "zip/archive_writer.hpp"

namespace tf::test {
namespace {

using Export = TransferFixture;

const std::vector<FileFilter> kZipFilter = {{"ZIP Archive", {"zip"}}};
// The fixture's clock, in the DOS fields as zipinfo -T shows them: UTC.
constexpr const char* kExportTime = "20240501.100000";

Listed deflated(std::string name) { return {"-rw-r--r--", "defN", kExportTime, std::move(name)}; }
Listed stored(std::string name) { return {"-rw-r--r--", "stor", kExportTime, std::move(name)}; }

TEST_F(Export, OneProjectArchiveHoldsItsFilesThenEachPatternOnce) {
    // Named twice, deleted, and one that would lead out of patterns/.
    put("projects/p1/project.json", project_json("p1", "Sock a/b", {"pat", "gone", "../outside", "pat"}));
    put("projects/p1/counters.json", "{\"counters\":1}");
    put("projects/p1/timer.json", "{\"timer\":1}");
    put("projects/p1/notes/n1.md", "# Cast on\r\n72 stitches\r\n");
    put("projects/p1/notes/_old.md", "left home");
    put("projects/p1/notes/a_b.md", "goes");
    put("projects/p1/notes/n1.meta.tmp", "a leftover of no form of ours travels too");
    put("projects/p1/notes/n1.0123456789abcdef.tmp", "what a crash left: home");
    put("projects/p1/annotations/pat-p0.fedcba9876543210.tmp", "home");
    put("projects/p1/annotations/pat-p0.json", "{\"page\":0}");
    put("projects/p1/stray.txt", "not part of a project");
    put("patterns/pat/meta.json", "{\"id\":\"pat\"}");
    put("patterns/pat/chart.pdf", "%PDF-1.4 chart");
    put("patterns/pat/_cache/p0-s1.jpg", "rendered page");
    put("patterns/pat/chart.0011223344556677.tmp", "home");
    put("outside/secret.txt", "never read");

    const fs::path target = out / "sock.zip";
    Answer a = export_to("export_project", target, R"({"projectId":"p1"})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, json_text(target.string()));

    auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, ScriptedDialogs::Asked::Kind::Save);
    EXPECT_EQ(asked[0].filters, kZipFilter);
    EXPECT_EQ(asked[0].suggested_name, "Sock a_b.zip");

    Ran tested = run_in(out.path(), "unzip -t sock.zip");
    EXPECT_EQ(tested.status, 0) << tested.out;
    auto listed = zipinfo(target);
    ASSERT_EQ(listed.size(), 9u);
    EXPECT_EQ(std::vector(listed.begin(), listed.begin() + 3),
              (std::vector{deflated("project.json"), deflated("counters.json"), deflated("timer.json")}));
    // Within a folder the listing's order stands; the folders come in the layout's order.
    std::vector<Listed> notes(listed.begin() + 3, listed.begin() + 6);
    EXPECT_THAT(notes, ::testing::UnorderedElementsAre(deflated("notes/n1.md"), deflated("notes/a_b.md"),
                                                       deflated("notes/n1.meta.tmp")));
    EXPECT_EQ(listed[6], deflated("annotations/pat-p0.json"));
    EXPECT_THAT(std::vector(listed.begin() + 7, listed.end()),
                ::testing::UnorderedElementsAre(stored("patterns/pat/meta.json"), stored("patterns/pat/chart.pdf")));

    // The bytes travel unchanged, line endings and all.
    Ran note = run_in(out.path(), "unzip -p sock.zip notes/n1.md");
    EXPECT_EQ(note.out, "# Cast on\r\n72 stitches\r\n");
}

// Whatever the list of a project's parts holds goes out in its order and
// comes back whole, a part added to it included.
TEST_F(Export, EveryPartOfTheProjectListTravelsAndComesBack) {
    std::vector<std::string> expected;
    for (const paths::ProjectPart& part : paths::kProjectParts) {
        const std::string name(part.name);
        if (part.kind == paths::ProjectPart::Kind::Folder) {
            put("projects/p1/" + name + "/inner.json", "{\"in\":\"" + name + "\"}");
            expected.push_back(name + "/inner.json");
        } else {
            put("projects/p1/" + name, &part == &paths::kProjectParts.front() ? project_json("p1", "Part")
                                                                                : "{\"part\":\"" + name + "\"}");
            expected.push_back(name);
        }
    }
    const fs::path target = out / "parts.zip";
    ASSERT_TRUE(export_to("export_project", target, R"({"projectId":"p1"})").ok);
    EXPECT_EQ(names_of(zipinfo(target)), expected);

    TempDir fresh;
    switch_to(fresh.path());
    Answer a = import_file("import_project", target, "[]");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(files_below(fresh / "projects/p1"), files_below(root() / "projects/p1"));
}

TEST_F(Export, AllProjectsTakesEveryProjectFolderAndEachNamedPatternOnce) {
    put("projects/a/project.json", project_json("a", "A", {"p1", "p2"}));
    put("projects/a/notes/n.md", "note");
    put("projects/b/project.json", project_json("b", "B", {"p1"}));
    put("projects/_under/project.json", project_json("_under", "Underscored"));
    put("projects/no-record/counters.json", "{}");
    put("projects/loose.json", "{}");
    put("patterns/p1/meta.json", "1");
    put("patterns/p2/meta.json", "2");
    put("patterns/p3/meta.json", "named by nobody");

    const fs::path target = out / "all.zip";
    Answer a = export_to("export_all_projects", target);
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(dialogs.asked().back().suggested_name, "all-projects.zip");
    auto names = names_of(zipinfo(target));
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("projects/a/project.json", "projects/a/notes/n.md",
                                                       "projects/b/project.json", "projects/_under/project.json",
                                                       "patterns/p1/meta.json", "patterns/p2/meta.json"));
    // Projects first, then the patterns.
    EXPECT_TRUE(names[names.size() - 1].starts_with("patterns/") && names[names.size() - 2].starts_with("patterns/"));

    // One project that does not read stops the whole export before the dialog.
    put("projects/broken/project.json", "{\"id\":");
    const std::size_t before = dialogs_asked();
    Answer broken = export_to("export_all_projects", out / "broken.zip");
    EXPECT_TRUE(broken.json.starts_with("\"JSON error: ")) << broken.json;
    EXPECT_EQ(dialogs_asked(), before);
    EXPECT_FALSE(fs::exists(out / "broken.zip"));
}

TEST_F(Export, WithoutProjectsOrStashTheEmptyArchiveIsStillSaved) {
    fs::remove_all(root() / "projects");
    for (const char* command : {"export_all_projects", "export_stash"}) {
        const fs::path target = out / (std::string(command) + ".zip");
        Answer a = export_to(command, target);
        ASSERT_TRUE(a.ok) << command << ": " << a.json;
        EXPECT_EQ(fs::file_size(target), 22u) << command;  // the end record alone
    }
}

TEST_F(Export, StashArchiveTakesJsonFilesAndFoldersByNameAlone) {
    put("stash/containers.json", "{\"containers\":[]}");
    put("stash/y1.json", "{\"id\":\"y1\"}");
    put("stash/y2.json", "{\"id\":\"y2\"}");
    put("stash/y2/photo.jpg", "jpeg");
    put("stash/y2/second.png", "png");
    put("stash/y2/_hidden.jpg", "left home");
    put("stash/notes.txt", "left home");
    put("stash/ABC.JSON", "left home");
    put("stash/abc.json", "no yarn, but a .json name");
    put("stash/odd/deeper/containers.json", "any folder goes in, to any depth");
    // Folders by a record's name hold no record, and temporaries left by a
    // replacement that a crash cut short are nobody's data.
    put("stash/x.json/photo.jpg", "left home");
    put("stash/y2/photo.0123456789abcdef.tmp", "left home");
    put("stash/y2/photo.0123456789abcdef.tmp.txt", "not of the form: goes in");

    const fs::path target = out / "stash.zip";
    Answer a = export_to("export_stash", target);
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(dialogs.asked().back().suggested_name, "stash.zip");
    auto listed = zipinfo(target);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], deflated("containers.json"));
    EXPECT_THAT(std::vector(listed.begin() + 1, listed.end()),
                ::testing::UnorderedElementsAre(deflated("y1.json"), deflated("y2.json"), deflated("abc.json"),
                                                stored("y2/photo.jpg"), stored("y2/second.png"),
                                                stored("y2/photo.0123456789abcdef.tmp.txt"),
                                                stored("odd/deeper/containers.json")));

    // A folder named containers.json is no containers file.
    fs::remove(root() / "stash/containers.json");
    put("stash/containers.json/inside.json", "left home");
    fs::remove(target);
    ASSERT_TRUE(export_to("export_stash", target).ok);
    for (const auto& l : zipinfo(target)) EXPECT_FALSE(l.name.starts_with("containers.json")) << l;
}

// What a sync service, a NAS or version control keeps in the folders an
// export walks is theirs, not the project's or the stash's: it stays home.
// The pattern file that meta.json names travels whatever its name: one sent
// without a name was stored as ".pdf".
TEST_F(Export, WhatSyncServicesAndNasesKeepInFoldersStaysHome) {
    put("projects/p1/project.json", project_json("p1", "P", {"pa", "pb"}));
    put("projects/p1/notes/n1.md", "note");
    put("projects/p1/notes/.git/index", "git's");
    put("projects/p1/notes/.git/objects/ab/cdef", "git's");
    put("projects/p1/notes/.sync_3f2a.db", "the sync service's");
    put("projects/p1/annotations/pa-p0.json", "{}");
    put("projects/p1/annotations/@eaDir/pa-p0.json/SYNOFILE_THUMB_M.jpg", "the NAS's");
    put("patterns/pa/meta.json", pattern_json("pa", "A"));
    put("patterns/pa/chart.pdf", "chart");
    put("patterns/pa/@eaDir/chart.pdf/SYNOFILE_THUMB_XL.jpg", "the NAS's");
    put("patterns/pa/.DS_Store", "the file manager's");
    put("patterns/pb/meta.json", pattern_json("pb", "B", ".pdf"));
    put("patterns/pb/.pdf", "%PDF chart");
    put("patterns/pb/.hidden", "not the pattern's file");
    put("stash/y1.json", "{\"id\":\"y1\"}");
    put("stash/y1/photo.jpg", "jpeg");
    put("stash/y1/.DS_Store", "the file manager's");
    put("stash/._y1.json", "the file manager's");
    put("stash/.sync/state.json", "the sync service's");
    put("stash/@eaDir/y1.json/SYNOFILE_THUMB_S.jpg", "the NAS's");

    ASSERT_TRUE(export_to("export_project", out / "p1.zip", R"({"projectId":"p1"})").ok);
    EXPECT_THAT(names_of(zipinfo(out / "p1.zip")),
                ::testing::UnorderedElementsAre("project.json", "notes/n1.md", "annotations/pa-p0.json",
                                                "patterns/pa/meta.json", "patterns/pa/chart.pdf",
                                                "patterns/pb/meta.json", "patterns/pb/.pdf"));
    ASSERT_TRUE(export_to("export_stash", out / "stash.zip").ok);
    EXPECT_THAT(names_of(zipinfo(out / "stash.zip")), ::testing::UnorderedElementsAre("y1.json", "y1/photo.jpg"));

    TempDir fresh;
    switch_to(fresh.path());
    ASSERT_TRUE(import_file("import_project", out / "p1.zip", "[]").ok);
    EXPECT_EQ(slurp(fresh / "patterns/pb/.pdf"), "%PDF chart");
    EXPECT_TRUE(call("get_pattern_asset_uri", R"({"patternId":"pb"})").ok);
}

// A chosen name of any length that a file system takes is saved, again and
// again: the hidden file the archive is written into beside it stays within
// 255 bytes, here, where every save names one (as on exFAT, FAT and many NAS
// shares), and on exFAT itself.
TEST_F(Export, ArchivesUnderNamesOfAnyLegalLengthAreSavedAgainAndAgain) {
    put("projects/p1/project.json", project_json("p1", "P"));
    std::string name;
    for (int k = 0; k < 82; ++k) name += "\xe7\xb7\xa8";  // 編, three bytes
    name += ".zip";
    ASSERT_EQ(name.size(), 250u);
    ExfatDisk disk;
    struct Folder {
        std::string label;
        fs::path path;
        bool named;
    };
    std::vector<Folder> folders = {{"here", out / "here", false}, {"here, named temporaries", out / "named", true}};
    if (disk.mounted()) folders.push_back({"exFAT", disk / "backups", false});
    else std::cout << "[ skipped ] on exFAT: " << disk.skip_reason() << "\n";
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.label);
        fs::create_directories(f.path);
        use_named_temporaries(f.named);
        for (int round = 0; round < 2; ++round) {
            Answer a = export_to("export_project", f.path / name, R"({"projectId":"p1"})");
            EXPECT_TRUE(a.ok) << a.json;
            EXPECT_EQ(run_in(f.path, "unzip -tq '" + name + "'").status, 0);
            EXPECT_EQ(tree_below(f.path), std::vector<std::string>{name});
        }
        use_named_temporaries(false);
    }
}

// Where there are no files without a name, a save killed while it writes
// leaves its hidden file beside the chosen one; the next save to the same
// name takes away those of exactly its own form once an hour old, when no
// save still running can own them, and nothing else of the folder.
TEST_F(Export, ASaveTakesAwayStaleHiddenFilesOfKilledSavesToItsName) {
    using namespace std::chrono_literals;
    put("projects/p1/project.json", project_json("p1", "P"));
    std::string long_name;
    for (int k = 0; k < 82; ++k) long_name += "\xe7\xb7\xa8";
    long_name += ".zip";
    for (const std::string& name : {std::string("all.zip"), long_name}) {
        SCOPED_TRACE(name.size());
        TempDir folder;
        // The hidden form: "." and the name, "." 16 hex digits ".tmp", the name
        // cut to whole characters so that the whole fits in 255 bytes (77
        // characters of three bytes, 231 bytes).
        const std::string stem = "." + name.substr(0, name.size() > 233 ? 231 : name.size()) + ".";
        const std::string stale = stem + "0123456789abcdef.tmp";
        const std::string young = stem + "fedcba9876543210.tmp";
        const std::vector<std::string> others = {
            stem + "0123456789ABCDEF.tmp",            // of no form a save makes
            stem + "0123456789abcde.tmp",             //
            stem.substr(1) + "0123456789abcdef.tmp",  // not hidden
            ".other.zip.0123456789abcdef.tmp",        // another name's
            name,                                     // the backup itself
        };
        for (const std::string& n : {stale, young}) spit(folder / n, "half an archive");
        for (const std::string& n : others) spit(folder / n, "a person's");
        fs::create_directory(folder / (stem + "1111111111111111.tmp"));
        fs::create_symlink(folder / name, folder / (stem + "2222222222222222.tmp"));
        for (const std::string& n : {stale, others[0], others[1], others[2], others[3], name})
            make_older(folder / n, clock.now(), 120min);
        make_older(folder / (stem + "1111111111111111.tmp"), clock.now(), 120min);
        make_older(folder / (stem + "2222222222222222.tmp"), clock.now(), 120min);
        make_older(folder / young, clock.now(), 59min);
        const auto before = tree_below(folder.path());

        Answer a = export_to("export_project", folder / name, R"({"projectId":"p1"})");
        ASSERT_TRUE(a.ok) << a.json;
        std::vector<std::string> expected;
        for (const std::string& n : before)
            if (n != stale) expected.push_back(n);
        EXPECT_EQ(tree_below(folder.path()), expected);
        EXPECT_EQ(run_in(folder.path(), "unzip -tq '" + name + "'").status, 0);
        for (const std::string& n : others)
            if (n != name) EXPECT_EQ(slurp(folder / n), "a person's") << n;
    }
}

// The sizes of the files are known before anything is written: an archive
// that cannot be a zip file without 64-bit fields is refused at once, before
// the person is asked where it goes, and nothing is written anywhere. Sparse
// files: nothing is on the disk.
TEST_F(Export, AnArchiveTooLargeForAZipFileIsRefusedBeforeItsFirstByte) {
    auto sparse = [&](const std::string& rel, std::uint64_t size) {
        put(rel, "");
        fs::resize_file(root() / rel, size);
    };
    auto refused = [&](const char* label, std::string_view command, std::string args, const std::string& error) {
        SCOPED_TRACE(label);
        const std::size_t asked = dialogs_asked();
        const auto started = std::chrono::steady_clock::now();
        Answer a = call(command, std::move(args));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(a.json, json_text(error));
        EXPECT_EQ(dialogs_asked(), asked);
        std::cout << "[ time ] " << label << ": refused after "
                  << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
    };
    const std::string too_large =
        "IO error: the archive would be larger than 4 GiB, more than a zip file without 64-bit fields can hold";
    put("projects/p1/project.json", project_json("p1", "Big", {"pa", "pb"}));
    for (const char* id : {"pa", "pb"}) {
        put("patterns/" + std::string(id) + "/meta.json", pattern_json(id, id));
        sparse("patterns/" + std::string(id) + "/chart.pdf", 2'250'000'000);  // 2.1 GiB
    }
    refused("two files of 2.1 GiB, one project", "export_project", R"({"projectId":"p1"})", too_large);
    refused("two files of 2.1 GiB, all projects", "export_all_projects", "{}", too_large);

    put("projects/p2/project.json", project_json("p2", "Huge", {"pc"}));
    put("patterns/pc/meta.json", pattern_json("pc", "C"));
    sparse("patterns/pc/chart.pdf", zip::kMaxStoredEntryBytes + 1);
    refused("one file of 4 GiB", "export_project", R"({"projectId":"p2"})",
            "IO error: patterns/pc/chart.pdf is too large for a zip entry without 64-bit fields");
    EXPECT_TRUE(tree_below(out.path()).empty());
}

TEST_F(Export, FileNamesFromTitles) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b:x?", "a_b_x_"},
        {"\\*\"<>|", "______"},
        {"  spaced. ", "  spaced. "},
        {"", ""},
        {"M\xc3\xbctze\tno. 2", "M\xc3\xbctze\tno. 2"},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(sanitize_file_name(title), name) << title;
}

TEST_F(Export, FailuresBeforeAndAtTheDialog) {
    put("projects/p1/project.json", project_json("p1", "P"));
    struct Case {
        const char* label;
        std::string args;
        std::optional<DialogAnswer> answer;  // none: no dialog may be shown
        std::string error;
    };
    const Case cases[] = {
        {"refused id", R"({"projectId":"../p1"})", std::nullopt, "Not found: ../p1"},
        {"no such project", R"({"projectId":"nope"})", std::nullopt,
         "IO error: No such file or directory (os error 2)"},
        {"dismissed", R"({"projectId":"p1"})", DialogAnswer{}, "Cancelled"},
        {"not a local file", R"({"projectId":"p1"})",
         DialogAnswer{DialogAnswer::Kind::NotLocal, {}, "URL is not a valid path"}, "Not found: URL is not a valid path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t before = dialogs_asked();
        if (c.answer) dialogs.queue(*c.answer);
        Answer a = call("export_project", c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.json, json_text(c.error));
        EXPECT_EQ(dialogs_asked(), before + (c.answer ? 1 : 0));
    }
    EXPECT_TRUE(tree_below(out.path()).empty());

    AppState none;
    CommandContext bare{none, dialogs, clock};
    for (auto run : {+[](CommandContext& c) { return export_all_projects(c); },
                     +[](CommandContext& c) { return export_stash(c); },
                     +[](CommandContext& c) { return export_project(c, "p1"); }}) {
        EXPECT_EQ(run(bare).error(), AppError::workspace_not_configured());
    }
}

// The files' bytes are read after the person has chosen where the archive
// goes, straight into it: one that cannot be read then fails the export,
// and the file that was there stays as it was, with nothing beside it.
TEST_F(Export, AFileThatCannotBeReadAfterTheChoiceLeavesTheOldArchive) {
    put("projects/p1/project.json", project_json("p1", "P", {"pat"}));
    put("patterns/pat/meta.json", "{}");
    ASSERT_EQ(::mkfifo((root() / "patterns/pat/chart.pdf").c_str(), 0644), 0);
    const fs::path backup = out / "backup.zip";
    spit(backup, "the previous backup");

    Answer failed = export_to("export_project", backup, R"({"projectId":"p1"})");
    EXPECT_EQ(failed.json, json_text("IO error: not a regular file"));
    EXPECT_EQ(slurp(backup), "the previous backup");
    EXPECT_EQ(tree_below(out.path()), std::vector<std::string>{"backup.zip"});
}

// Writes fail once a file would grow past `bytes`, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lower{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
};

TEST_F(Export, SavingReplacesTheOldBackupOnlyWhenTheNewOneIsWhole) {
    put("projects/p1/project.json", project_json("p1", "P", {"pat"}));
    put("patterns/pat/chart.pdf", std::string(256 * 1024, 'x'));
    const fs::path backup = out / "backup.zip";
    spit(backup, "the previous backup");
    fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_write);

    {
        FileSizeLimit limit(64 * 1024);
        Answer failed = export_to("export_project", backup, R"({"projectId":"p1"})");
        EXPECT_EQ(failed.json, json_text("IO error: File too large (os error 27)"));
    }
    EXPECT_EQ(slurp(backup), "the previous backup");
    EXPECT_EQ(tree_below(out.path()), std::vector<std::string>{"backup.zip"});  // no temporary file left

    Answer saved = export_to("export_project", backup, R"({"projectId":"p1"})");
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(run_in(out.path(), "unzip -t backup.zip").status, 0);
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(tree_below(out.path()), std::vector<std::string>{"backup.zip"});

    // Through a link, the file it points to is replaced and the link stays.
    fs::create_symlink(backup, out / "link.zip");
    spit(backup, "older");
    ASSERT_TRUE(export_to("export_project", out / "link.zip", R"({"projectId":"p1"})").ok);
    EXPECT_TRUE(fs::is_symlink(out / "link.zip"));
    EXPECT_EQ(run_in(out.path(), "unzip -t backup.zip").status, 0);

    // A folder cannot be replaced by a file; nothing is left beside it.
    fs::create_directory(out / "folder.zip");
    Answer folder = export_to("export_project", out / "folder.zip", R"({"projectId":"p1"})");
    EXPECT_TRUE(folder.json.starts_with("\"IO error: Is a directory")) << folder.json;
    EXPECT_EQ(tree_below(out.path()), (std::vector<std::string>{"backup.zip", "folder.zip/", "link.zip"}));
}

// The driver killed at each change an export makes to the disk, from its
// first to its answer: each time, beside the chosen path there is the
// backup that was there, or none, or the whole new archive once it is
// placed, and nothing else. The one exception is the instant between naming
// the finished archive and renaming it over an older backup: there the
// named file is left, whole, with the old backup untouched.
TEST_F(Export, AKilledExportLeavesNothingBesideTheChosenPath) {
    put("projects/p/project.json", project_json("p", "P", {"pa", "pb"}));
    for (int k = 0; k < 8; ++k) put("projects/p/notes/n" + std::to_string(k) + ".md", std::string(300'000, 'n'));
    put("patterns/pa/meta.json", pattern_json("pa", "A"));
    put("patterns/pa/chart.pdf", std::string(2'000'000, 'c'));
    put("patterns/pb/meta.json", pattern_json("pb", "B", "photo.png"));
    put("patterns/pb/photo.png", std::string(1'000'000, 'p'));
    for (const bool backup_there : {false, true}) {
        // The export's changes, counted in a run without a kill: from the
        // first after the workspace is chosen to its answer.
        std::uint64_t first = 0, last = 0;
        {
            TempDir chosen;
            if (backup_there) spit(chosen / "all.zip", "the previous backup");
            KillableDriver probe({"--pick", root().string(), "--pick", (chosen / "all.zip").string()});
            ASSERT_TRUE(probe.send(R"({"id":1,"cmd":"choose_workspace","args":{}})"));
            ASSERT_TRUE(probe.read_line());
            first = probe.changes() + 1;
            ASSERT_TRUE(probe.send(R"({"id":2,"cmd":"export_all_projects","args":{}})"));
            const auto answer = probe.read_line();
            ASSERT_TRUE(answer && answer->find(R"("ok")") != std::string::npos) << answer.value_or("");
            last = probe.changes();
        }
        ASSERT_GT(last, first);
        int left_named = 0;
        for (std::uint64_t point = first; point <= last; ++point) {
            SCOPED_TRACE(testing::Message() << "kill point " << point << (backup_there ? ", over a backup" : ""));
            TempDir chosen;
            const fs::path target = chosen / "all.zip";
            if (backup_there) spit(target, "the previous backup");
            KillableDriver driver({"--pick", root().string(), "--pick", target.string()}, point);
            ASSERT_TRUE(driver.send(R"({"id":1,"cmd":"choose_workspace","args":{}})"));
            ASSERT_TRUE(driver.read_line());
            ASSERT_TRUE(driver.send(R"({"id":2,"cmd":"export_all_projects","args":{}})"));
            const auto answer = driver.read_line();
            EXPECT_FALSE(answer) << *answer;
            driver.wait();
            const std::string call = driver.killed_at();
            const bool placed = fs::exists(target) && slurp(target) != "the previous backup";
            if (placed) EXPECT_EQ(run_in(chosen.path(), "unzip -tq all.zip").status, 0) << "at " << call;
            else if (backup_there) EXPECT_TRUE(slurp(target) == "the previous backup") << "at " << call;
            std::vector<std::string> rest;
            for (const std::string& name : tree_below(chosen.path()))
                if (name != "all.zip") rest.push_back(name);
            if (!rest.empty() && backup_there && call.starts_with("rename") && rest.size() == 1 &&
                rest[0].starts_with(".all.zip.") && rest[0].ends_with(".tmp")) {
                ++left_named;
                EXPECT_EQ(run_in(chosen.path(), "unzip -tq '" + rest[0] + "'").status, 0);
                continue;
            }
            EXPECT_EQ(rest, std::vector<std::string>{}) << "at " << call;
            if (!backup_there && !placed) EXPECT_FALSE(fs::exists(target)) << "at " << call;
        }
        EXPECT_LE(left_named, 1);
        std::cout << "[ kills ] " << (last - first + 1) << " points of the export" << (backup_there ? " over a backup" : "")
                  << ", " << left_named << " left the named archive\n";
    }
}

}  // namespace
}  // namespace tf::test
