/*
 * Runs import_project and import_stash on archives that are built entry by entry, written by
 * outside tools or produced by the export commands, and checks both the answer and the files that
 * result. A typical test lays out local files with put, packs an archive with zip_file, imports it
 * and compares the tree with an exact expectation. The fixture's state is shared by the helpers:
 * switch_to points the commands at another workspace, while out holds the archives apart from it.
 * Throughout, local data wins unless an overwrite id says otherwise, and an import cut short must
 * not leave a record that promises missing files.
 */
#include <sys/stat.h>
#include <zstd.h>

#include "commands/export.hpp"
#include "commands/patterns.hpp"
#include "exfat_disk.hpp"
#include "records/stash.hpp"
#include "transfer_fixture.hpp"

namespace tf::test {
namespace {

using Import = TransferFixture;

// The entries go in as given, so a test decides their order and may repeat a name, use a hostile
// one or break a checksum. The path comes back as text because expected answers quote it through
// json_text.
std::string zip_file(const TempDir& dir, const std::string& name, const std::vector<RawEntry>& entries) {
    spit(dir / name, build_zip(entries));
    return (dir / name).string();
}

// Files that must not travel (the page cache) left out of a comparison.
std::map<std::string, std::string> without_cache(std::map<std::string, std::string> files) {
    // The pattern wants a slash on both sides, so it matches pdf-1/_cache/p0-s1.jpg but not a
    // _cache at the very top of the map. The map was passed by value, so the caller's own stays
    // whole.
    std::erase_if(files, [](const auto& f) { return f.first.find("/_cache/") != std::string::npos; });
    return files;
}

// Exports a full workspace, imports the archive into an empty one and compares the folders byte
// for byte, once for each kind of export. pdf-1 belongs to both projects, so the export of all of
// them meets a shared pattern.
TEST_F(Import, RoundTripsGiveBackEveryFileByteForByte) {
    put("projects/sock-1/project.json", project_json("sock-1", "Sock", {"pdf-1", "img-1"}));
    put("projects/sock-1/counters.json", "{\"main\":3}");
    put("projects/sock-1/timer.json", "{\"sessions\":[]}");
    // The name holds a two-byte UTF-8 letter and the content a CRLF beside a bare LF, so a change
    // of name encoding or of line ends on the way would show.
    put("projects/sock-1/notes/M\xc3\xbctze.md", "# M\xc3\xbctze\r\nrow 3\n");
    put("projects/sock-1/notes/M\xc3\xbctze.meta.json", "{}");
    put("projects/sock-1/annotations/pdf-1-p0.json", "{\"bars\":[]}");
    put("projects/hat-2/project.json", project_json("hat-2", "Hat", {"pdf-1"}));
    put("patterns/pdf-1/meta.json", "{\"id\":\"pdf-1\"}");
    put("patterns/pdf-1/chart.pdf", sample_content());
    put("patterns/pdf-1/_cache/p0-s1.jpg", "cached");
    put("patterns/img-1/photo.png", "\x89PNG\r\n\x1a\n");
    // Merged, not copied: as the merge writes it at the fixture's time, so
    // that its bytes come back too.
    put("stash/containers.json",
        rec::to_pretty(ContainerFile{1, {{"c1", "Shelf", "#aabbcc", "box", 10, 20.5}}, "2024-05-01T10:00:00+00:00"}));
    put("stash/y1.json", "{\"id\":\"y1\"}");
    put("stash/y2.json", "{\"id\":\"y2\"}");
    put("stash/y2/photo.jpg", sample_content());

    // An empty import_overwrite stands for a command that takes no overwrite list, here
    // import_stash, while "[]" is a list that allows nothing to be replaced.
    struct Case {
        const char* export_command;
        std::string export_args;
        const char* import_command;
        std::string import_overwrite;
        std::vector<std::string> compared;  // folders below the root
        std::string answer;
    };
    const Case cases[] = {
        {"export_all_projects", "{}", "import_project", "[]", {"projects", "patterns"},
         R"({"type":"success","imported":["sock-1","hat-2"]})"},
        {"export_project", R"({"projectId":"sock-1"})", "import_project", "[]", {"projects/sock-1", "patterns"},
         R"({"type":"success","imported":["sock-1"]})"},
        {"export_stash", "{}", "import_stash", "", {"stash"},
         R"({"added_yarns":2,"skipped_yarns":0,"added_containers":1,"skipped_containers":0})"},
    };
    const fs::path source = root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.export_command);
        // Each round ends with the commands pointed at that round's temporary workspace, so the
        // source has to be set again before the next export.
        state.replace(source);
        const fs::path archive = out / (std::string(c.export_command) + ".zip");
        ASSERT_TRUE(export_to(c.export_command, archive, c.export_args).ok);
        // unzip is a second, independent reader: an archive that only the program's own importer
        // could open would fail here.
        Ran tested = run_in(out.path(), "unzip -t " + archive.filename().string());
        EXPECT_EQ(tested.status, 0) << tested.out;

        TempDir fresh;
        switch_to(fresh.path());
        Answer a = import_file(c.import_command, archive, c.import_overwrite);
        ASSERT_TRUE(a.ok) << a.json;
        if (std::string(c.import_command) == "import_project") {
            // The projects come in the archive's order, which is the listing's.
            auto imported = json::parse(a.json)->find("imported")->as_array();
            std::vector<std::string> ids;
            for (const auto& v : imported) ids.push_back(v.as_string());
            std::vector<std::string> expected;
            const auto answer = json::parse(c.answer);
            for (const auto& v : answer->find("imported")->as_array())
                expected.push_back(v.as_string());
            // The ids are compared as a set, since the order in which the projects were listed is
            // not what this test fixes.
            EXPECT_THAT(ids, ::testing::UnorderedElementsAreArray(expected));
        } else {
            EXPECT_EQ(a.json, c.answer);
        }
        // Only the source side has its cache stripped. A cached page that did travel would be an
        // extra file on the fresh side and fail the comparison.
        for (const std::string& folder : c.compared)
            EXPECT_EQ(files_below(fresh / folder), without_cache(files_below(source / folder))) << folder;
        // hat-2 shares a pattern with the exported project, which must not be enough to bring it
        // along.
        if (std::string(c.export_command) == "export_project")
            EXPECT_FALSE(fs::exists(fresh / "projects/hat-2"));
    }
}

// One archive of one project per method, each made by a tool that writes it.
TEST_F(Import, EveryCompressionMethodImportsLikeDeflate) {
    const std::string chart = sample_content();
    // project.json at the top of the archive, with patterns/ next to it, is the form of an archive
    // that holds one project.
    spit(out / "src/project.json", project_json("m", "Methods", {"pat"}));
    spit(out / "src/patterns/pat/chart.pdf", chart);
    // The numbers are the zip method ids that Python's zipfile uses for BZIP2 (12) and LZMA (14).
    // The command changes into src first, so that the entry names start at project.json and not at
    // src/.
    auto python = [](int method) {
        return "cd src && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('../m.zip', 'w', compression=" +
               std::to_string(method) + "); [z.write(f) for f in ('project.json', 'patterns/pat/chart.pdf')]\"";
    };
    const std::pair<const char*, std::string> tools[] = {
        {"BZIP2", python(12)},
        {"LZMA", python(14)},
        {"Deflate64", "cd src && 7z a -tzip -mm=Deflate64 ../m.zip project.json patterns"},
        {"XZ", "cd src && 7z a -tzip -mm=XZ ../m.zip project.json patterns"},
    };
    for (const auto& [label, command] : tools) {
        SCOPED_TRACE(label);
        // "7z a" adds to an archive that already exists, so the one from the last method has to
        // go, or the next round would not test its own method alone.
        fs::remove(out / "m.zip");
        Ran made = run_in(out.path(), command);
        ASSERT_EQ(made.status, 0) << made.out;
        TempDir fresh;
        switch_to(fresh.path());
        Answer a = import_file("import_project", out / "m.zip", "[]");
        ASSERT_TRUE(a.ok) << a.json;
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole binary files.
        EXPECT_TRUE(slurp(fresh / "patterns/pat/chart.pdf") == chart);
        EXPECT_EQ(slurp(fresh / "projects/m/project.json"), slurp(out / "src/project.json"));
    }
}

// Goes through both archive forms. With a single project, a conflict stops everything; with
// several, those without a conflict are written and the rest are reported, to be settled by a
// second call that names their ids.
TEST_F(Import, ConflictsAreReportedAndSettledByOverwriteIds) {
    put("projects/a/project.json", project_json("a", "Old", {}, "t-old"));
    put("projects/a/notes/local.md", "only here");
    put("patterns/p1/meta.json", pattern_json("p1", "local copy"));
    // Holds one case of each kind: a project that exists, a pattern that exists (p1), one that
    // does not (p2), and one that is only a folder entry (p3).
    const std::string one = zip_file(out, "one.zip", {
        stored_entry("project.json", project_json("a", "New", {"p1", "p2"}, "t-new")),
        stored_entry("notes/n.md", "incoming note"),
        stored_entry("notes/", ""),
        stored_entry("patterns/p1/meta.json", "incoming copy"),
        stored_entry("patterns/p2/meta.json", "new pattern"),
        stored_entry("patterns/p3/", ""),
    });

    const auto before = tree_below(root());
    Answer conflict = import_file("import_project", one, "[]");
    EXPECT_EQ(conflict.json, R"({"type":"conflict","file_path":)" + json_text(one) +
                                 R"(,"imported":[],"conflicts":[{"project_id":"a","existing_title":"Old",)"
                                 R"("existing_updated_at":"t-old","incoming_title":"New","incoming_updated_at":"t-new"}]})");
    EXPECT_EQ(tree_below(root()), before);  // not even the missing pattern

    // Overwriting replaces the files the archive brings but does not clear the folder:
    // notes/local.md stays. The permission covers the project only, so the local p1 is kept while
    // the missing p2 is added.
    Answer settled = import_file("import_project", one, R"(["a"])");
    EXPECT_EQ(settled.json, R"({"type":"success","imported":["a"]})");
    EXPECT_EQ(slurp(root() / "projects/a/project.json"), project_json("a", "New", {"p1", "p2"}, "t-new"));
    EXPECT_EQ(slurp(root() / "projects/a/notes/n.md"), "incoming note");
    EXPECT_EQ(slurp(root() / "projects/a/notes/local.md"), "only here");
    EXPECT_EQ(slurp(root() / "patterns/p1/meta.json"), pattern_json("p1", "local copy"));
    EXPECT_EQ(slurp(root() / "patterns/p2/meta.json"), "new pattern");
    EXPECT_TRUE(fs::is_directory(root() / "patterns/p3"));  // folder entries make pattern folders
    EXPECT_FALSE(fs::exists(root() / "projects/a/project.tmp"));

    // Three projects, one of them here already; the patterns come all the same.
    const std::string all = zip_file(out, "all.zip", {
        stored_entry("projects/x/project.json", project_json("x", "X")),
        stored_entry("projects/y/project.json", project_json("y", "Y", {}, "t-y")),
        stored_entry("projects/z-folder/project.json", project_json("z", "Z")),
        stored_entry("projects/z-folder/notes/n.md", "under the record's id"),
        stored_entry("patterns/p4/meta.json", "p4"),
    });
    // Makes y the one conflict among three projects. x and z must be imported by the same call
    // that reports it.
    put("projects/y/project.json", project_json("y", "Mine", {}, "t-mine"));
    Answer first = import_file("import_project", all, "[]");
    EXPECT_EQ(first.json, R"({"type":"conflict","file_path":)" + json_text(all) +
                              R"(,"imported":["x","z"],"conflicts":[{"project_id":"y","existing_title":"Mine",)"
                              R"("existing_updated_at":"t-mine","incoming_title":"Y","incoming_updated_at":"t-y"}]})");
    // The archive's folder was called z-folder, but the id inside its project.json is z, and the
    // id decides where the files go.
    EXPECT_EQ(slurp(root() / "projects/z/notes/n.md"), "under the record's id");
    EXPECT_EQ(slurp(root() / "patterns/p4/meta.json"), "p4");

    // The file is the same, but the workspace is not: x and z exist since the first call and are
    // not in the overwrite list, so now they are the conflicts and y is the one written.
    Answer second = import_file("import_project", all, R"(["y"])");
    auto answer = *json::parse(second.json);
    EXPECT_EQ(json::to_string(*answer.find("imported")), R"(["y"])");
    EXPECT_EQ(answer.find("conflicts")->as_array().size(), 2u);  // x and z, written by the first call
    EXPECT_EQ(slurp(root() / "projects/y/project.json"), project_json("y", "Y", {}, "t-y"));
}

TEST_F(Import, WhatTheWorkspaceHoldsUnderAnIncomingId) {
    const std::string archive = zip_file(out, "b.zip", {stored_entry("project.json", project_json("b", "B")),
                                                        stored_entry("timer.json", "{}")});
    struct Case {
        const char* label;
        std::function<void()> lay;
        std::string answer;  // or the error
    };
    // What decides is whether a project.json is there, not whether the folder is. Without one the
    // import goes ahead. With one that does not parse it stops, since a conflict could not be
    // described and the damaged record may be all the user has left. {"id": 1 ends after 8 bytes,
    // hence column 8.
    const Case cases[] = {
        // A leftover folder without its record holds no project to lose.
        {"folder without project.json", [&] { put("projects/b/timer.json", "old"); },
         R"({"type":"success","imported":["b"]})"},
        {"unreadable record", [&] { put("projects/b/project.json", "{\"id\": 1"); },
         "\"JSON error: EOF while parsing an object at line 1 column 8\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root() / "projects/b");
        c.lay();
        EXPECT_EQ(import_file("import_project", archive, "[]").json, c.answer);
    }
    // The second case came last, so the broken record is still on disk and must not have been
    // replaced.
    EXPECT_EQ(slurp(root() / "projects/b/project.json"), "{\"id\": 1");
}

TEST_F(Import, UnsafeNamesAndIdsWriteNothingOutsideTheWorkspace) {
    // The workspace sits in a folder of its own, so that anything written
    // beside it would show.
    TempDir outer;
    const fs::path ws = outer / "ws";
    switch_to(ws);
    // Collects absolute paths, backslashes, drive letters and climbs out through "..", also from
    // below notes/ and patterns/. The length 16 is needed for the name with a NUL inside: without
    // it the string would end after "nul".
    const std::vector<std::string> unsafe = {"/tmp-abs.txt", "\\back.txt", "C:drive.txt", "c:/drive2.txt",
                                             "../up.txt", "notes/../../../escape.txt", "a/../../b.txt",
                                             std::string("nul\0/../../x.txt", 16), "patterns/../../p.txt",
                                             "patterns/p/../../../q.txt", "../up.json", "..\\win.json"};
    std::vector<RawEntry> entries = {stored_entry("project.json", project_json("p", "P"))};
    for (const auto& name : unsafe) entries.push_back(stored_entry(name, "escaped"));
    // A harmless entry after all the hostile ones, which shows that they are passed over and do
    // not end the import.
    entries.push_back(stored_entry("notes/ok.md", "fine"));
    const std::string archive = zip_file(out, "unsafe.zip", entries);

    EXPECT_EQ(import_file("import_project", archive, "[]").json, R"({"type":"success","imported":["p"]})");
    // The same archive read as a stash: its project.json is a .json file at the top and so counts
    // as the one yarn, whereas ../up.json and ..\win.json are neither written nor counted.
    EXPECT_EQ(import_file("import_stash", archive).json,
              R"({"added_yarns":1,"skipped_yarns":0,"added_containers":0,"skipped_containers":0})");
    // Lists the outer folder, not the workspace. Whatever had climbed one level up would appear
    // here beside ws/.
    EXPECT_EQ(tree_below(outer.path()),
              (std::vector<std::string>{"ws/", "ws/patterns/", "ws/projects/", "ws/projects/p/",
                                        "ws/projects/p/notes/", "ws/projects/p/notes/ok.md",
                                        "ws/projects/p/project.json", "ws/stash/", "ws/stash/notes/",
                                        "ws/stash/notes/ok.md", "ws/stash/project.json", "ws/workspace.json"}));

    // An incoming project id that names no single folder stops the import.
    for (const std::string id : {"", "..", "a/b", "a\\b", "c:x"}) {
        // Unlike a hostile entry name, a hostile id cannot just be skipped, since every file of
        // the project would go below it. The whole import fails, and the message quotes the id.
        const std::string bad = zip_file(out, "bad.zip", {stored_entry("project.json", project_json(id, "Bad")),
                                                          stored_entry("notes/n.md", "n")});
        Answer a = import_file("import_project", bad, "[]");
        EXPECT_EQ(a.json, json_text("ZIP error: the archive's project id \"" + id + "\" cannot name a project folder"))
            << id;
    }
    // Still the two files of the first import, project.json and notes/ok.md: none of the five
    // refused archives added one.
    EXPECT_EQ(files_below(ws / "projects").size(), 2u);
}

// ZSTD_compressBound gives the largest size the output can take, so the buffer is never too small.
// The call returns the size actually used, and the string is cut down to that.
std::string zstd_zeros(std::size_t size) {
    const std::string zeros(size, '\0');
    std::string out(ZSTD_compressBound(size), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), zeros.data(), zeros.size(), 1));
    return out;
}

TEST_F(Import, AZipBombIsRefusedBeforeAnythingIsWritten) {
    // Five entries of 256 MiB of zeros each: 1.25 GiB out of some 42 KB.
    const std::size_t each = 256u << 20;
    const std::string stream = zstd_zeros(each);
    // The CRC-32 of no bytes at all, which does not match the zeros. It does not matter, because
    // the refusal has to come from the declared sizes, before any entry is unpacked.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, nullptr, 0));
    std::vector<RawEntry> entries = {stored_entry("project.json", project_json("bomb", "Bomb"))};
    // 93 is zip's method number for Zstandard. All five entries share one compressed stream, and
    // each declares the full 256 MiB.
    for (int k = 0; k < 5; ++k)
        entries.push_back({"patterns/p/page" + std::to_string(k) + ".pdf", 93, stream, crc, each, {}});
    const std::string archive = zip_file(out, "bomb.zip", entries);
    // Guards the premise of the test: with an archive this small, the declared total cannot be an
    // honest one.
    ASSERT_LT(fs::file_size(archive), 64u * 1024);

    // Five times 268435456 is 1342177280, to which the size of the stored project.json is added;
    // the error must quote this sum exactly.
    const std::string declared = std::to_string(5 * each + entries[0].size);
    const auto before = tree_below(root());
    for (const char* command : {"import_project", "import_stash"}) {
        Answer a = import_file(command, archive, std::string(command) == "import_project" ? "[]" : "");
        EXPECT_EQ(a.json, json_text("ZIP error: the entries declare " + declared + " bytes in all, more than an " +
                                    "archive of " + std::to_string(fs::file_size(archive)) +
                                    " bytes can honestly hold (a zip bomb?)"));
    }
    EXPECT_EQ(tree_below(root()), before);
}

// Merges an archive that overlaps with the local stash in every way: yarns on both sides, on one
// side only, photos without their yarn, and containers that share an id. Local content wins file
// by file.
TEST_F(Import, StashMergeCountsAndKeepsWhatTheWorkspaceHas) {
    put("stash/containers.json", R"({"version":2,"containers":[)"
                                 R"({"id":"a","name":"A","color_hex":"","shape":"box","canvas_x":0,"canvas_y":0},)"
                                 R"({"id":"b","name":"B","color_hex":"","shape":"bin","canvas_x":1,"canvas_y":0}],)"
                                 R"("updated_at":"old"})");
    put("stash/y1.json", "local y1");
    put("stash/y1/photo.jpg", "local y1 photo");
    put("stash/y3.json", "local y3");
    put("stash/y3/photo.jpg", "local y3 photo");
    const std::string incoming_containers =
        R"({"version":1,"containers":[)"
        R"({"id":"b","name":"Theirs","color_hex":"","shape":"bag","canvas_x":5,"canvas_y":5},)"
        R"({"id":"z","name":"Z","color_hex":"#112233","shape":"basket","canvas_x":2,"canvas_y":3.5}],)"
        R"("updated_at":"theirs"})";
    const std::string archive = zip_file(out, "stash.zip", {
        stored_entry("containers.json", incoming_containers),
        stored_entry("y1.json", "their y1"),
        stored_entry("y1/photo.jpg", "their y1 photo"),
        stored_entry("y2.json", "their y2"),
        stored_entry("y2/photo.jpg", "their y2 photo"),
        stored_entry("y3/photo.jpg", "their y3 photo, without its yarn file"),
        stored_entry("y4/photo.jpg", "a photo of a yarn nobody has"),
        stored_entry("sub/x.json", "a yarn file in a folder"),
        stored_entry("readme.txt", "any other file"),
        stored_entry("y5/", ""),
    });

    Answer first = import_file("import_stash", archive);
    // y2.json and sub/x.json are the two added yarns and y1.json is the skipped one; photos and
    // readme.txt are written without being counted. Of the containers z is new, and b is skipped
    // although the archive describes it differently.
    EXPECT_EQ(first.json, R"({"added_yarns":2,"skipped_yarns":1,"added_containers":1,"skipped_containers":1})");
    // The merged file keeps the local version 2 and the local order, with z put at the end. Only
    // updated_at changes, to the fixture's clock, and whole coordinates are written with ".0".
    EXPECT_EQ(slurp(root() / "stash/containers.json"),
              "{\n  \"version\": 2,\n  \"containers\": [\n"
              "    {\n      \"id\": \"a\",\n      \"name\": \"A\",\n      \"color_hex\": \"\",\n      \"shape\": \"box\",\n"
              "      \"canvas_x\": 0.0,\n      \"canvas_y\": 0.0\n    },\n"
              "    {\n      \"id\": \"b\",\n      \"name\": \"B\",\n      \"color_hex\": \"\",\n      \"shape\": \"bin\",\n"
              "      \"canvas_x\": 1.0,\n      \"canvas_y\": 0.0\n    },\n"
              "    {\n      \"id\": \"z\",\n      \"name\": \"Z\",\n      \"color_hex\": \"#112233\",\n"
              "      \"shape\": \"basket\",\n      \"canvas_x\": 2.0,\n      \"canvas_y\": 3.5\n    }\n  ],\n"
              "  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}");
    const auto stash = files_below(root() / "stash");
    EXPECT_EQ(stash.at("y1.json"), "local y1");
    EXPECT_EQ(stash.at("y1/photo.jpg"), "local y1 photo");
    // y3.json is not in the archive, only its photo is. The photo is still not replaced, because
    // each existing file is kept on its own account.
    EXPECT_EQ(stash.at("y3/photo.jpg"), "local y3 photo");
    EXPECT_EQ(stash.at("y2.json"), "their y2");
    EXPECT_EQ(stash.at("y2/photo.jpg"), "their y2 photo");
    EXPECT_EQ(stash.at("y4/photo.jpg"), "a photo of a yarn nobody has");
    EXPECT_EQ(stash.at("sub/x.json"), "a yarn file in a folder");
    EXPECT_EQ(stash.at("readme.txt"), "any other file");
    // The archive held a bare folder entry for y5. In the stash such an entry makes no folder,
    // unlike one below patterns/.
    EXPECT_FALSE(fs::exists(root() / "stash/y5"));
    EXPECT_FALSE(fs::exists(root() / "stash/containers.tmp"));

    // Again: everything of the archive is there by now, and nothing changes.
    clock.set("2024-06-01T10:00:00+00:00");
    // The clock was moved on a month, so a containers file written again without need would show
    // by its updated_at. The skipped yarns are now y1, y2 and sub/x, the skipped containers b and
    // z.
    Answer again = import_file("import_stash", archive);
    EXPECT_EQ(again.json, R"({"added_yarns":0,"skipped_yarns":3,"added_containers":0,"skipped_containers":2})");
    EXPECT_EQ(files_below(root() / "stash"), stash);
}

// Covers the combinations of a containers file that is absent, present or unreadable on either
// side. Every archive also carries a single yarn, which tells whether the import got past the
// merge.
TEST_F(Import, StashContainersFileCases) {
    const std::string two = R"({"version":7,"containers":[)"
                            R"({"id":"c1","name":"One","color_hex":"","shape":"box","canvas_x":0,"canvas_y":0},)"
                            R"({"id":"c2","name":"Two","color_hex":"","shape":"box","canvas_x":1,"canvas_y":0}],)"
                            R"("updated_at":"x"})";
    struct Case {
        const char* label;
        std::optional<std::string> local;     // the workspace's file, if any
        std::optional<std::string> incoming;  // the archive's containers.json, if any
        std::string answer;
        std::optional<std::string> after;  // the workspace's file afterwards; none: absent
    };
    // A file made from nothing starts at version 1 and takes the clock's time; the 7 and the "x"
    // of the incoming file are not carried over.
    const std::string created = "{\n  \"version\": 1,\n  \"containers\": [\n"
                                "    {\n      \"id\": \"c1\",\n      \"name\": \"One\",\n      \"color_hex\": \"\",\n"
                                "      \"shape\": \"box\",\n      \"canvas_x\": 0.0,\n      \"canvas_y\": 0.0\n    },\n"
                                "    {\n      \"id\": \"c2\",\n      \"name\": \"Two\",\n      \"color_hex\": \"\",\n"
                                "      \"shape\": \"box\",\n      \"canvas_x\": 1.0,\n      \"canvas_y\": 0.0\n    }\n"
                                "  ],\n  \"updated_at\": \"2024-05-01T10:00:00+00:00\"\n}";
    // The input in two is compact while the program writes indented JSON, so "not rewritten" can
    // be told from the bytes alone. Both parse errors end at the last byte of their text: [1, has
    // three and {} has two.
    const Case cases[] = {
        {"none on either side", std::nullopt, std::nullopt,
         R"({"added_yarns":1,"skipped_yarns":0,"added_containers":0,"skipped_containers":0})", std::nullopt},
        {"none in the archive", two, std::nullopt,
         R"({"added_yarns":1,"skipped_yarns":0,"added_containers":0,"skipped_containers":0})", two},
        {"a new file", std::nullopt, two,
         R"({"added_yarns":1,"skipped_yarns":0,"added_containers":2,"skipped_containers":0})", created},
        {"all there already: not rewritten", two, two,
         R"({"added_yarns":1,"skipped_yarns":0,"added_containers":0,"skipped_containers":2})", two},
        {"the workspace's file does not read", "[1,", two, "\"JSON error: EOF while parsing a value at line 1 column 3\"",
         "[1,"},
        {"the archive's file does not read", two, "{}", "\"JSON error: missing field `version` at line 1 column 2\"",
         two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root() / "stash");
        if (c.local) put("stash/containers.json", *c.local);
        // The containers entry is put first only when the case has one; the yarn's content,
        // "yarn", is no JSON, and a stash import does not look into it.
        std::vector<RawEntry> entries;
        if (c.incoming) entries.push_back(stored_entry("containers.json", *c.incoming));
        entries.push_back(stored_entry("y.json", "yarn"));
        Answer a = import_file("import_stash", zip_file(out, "s.zip", entries));
        EXPECT_EQ(a.json, c.answer);
        if (c.after) EXPECT_EQ(slurp(root() / "stash/containers.json"), *c.after);
        else EXPECT_FALSE(fs::exists(root() / "stash/containers.json"));
        // A failed merge stops before any yarn is written.
        EXPECT_EQ(fs::exists(root() / "stash/y.json"), a.json.starts_with("{"));
    }
}

// An archive can come as bytes, as a path or from a file dialog, in that order of precedence. The
// dialog opens only when neither of the others is given, and a dismissed one is an answer of null,
// not an error.
TEST_F(Import, WhereTheArchiveComesFrom) {
    const std::string archive = build_zip({stored_entry("project.json", project_json("a", "A"))});
    spit(out / "a.zip", archive);
    put("projects/a/project.json", project_json("a", "Here"));

    // Dismissed: null, nothing read.
    const std::size_t before = dialogs_asked();
    Answer dismissed = call("import_project", R"({"overwriteIds":[]})");
    EXPECT_EQ(dismissed.json, "null");
    EXPECT_EQ(dialogs.asked().back().kind, ScriptedDialogs::Asked::Kind::File);
    EXPECT_EQ(dialogs.asked().back().filters, (std::vector<FileFilter>{{"ZIP Archive", {"zip"}}}));
    EXPECT_EQ(call("import_stash", "{}").json, "null");
    // Exactly one dialog for each of the two calls: a dismissed dialog must not be asked again.
    EXPECT_EQ(dialogs_asked(), before + 2);

    // Picked: the conflict names the picked file for the second call.
    dialogs.pick(out / "a.zip");
    // Keys that are present but null mean the same as keys left out, so the dialog is used here as
    // well.
    Answer picked = call("import_project", R"({"filePath":null,"fileBytes":null,"overwriteIds":[]})");
    EXPECT_TRUE(picked.json.starts_with(R"({"type":"conflict","file_path":)" + json_text((out / "a.zip").string())))
        << picked.json;

    // Bytes win over a path, and a conflict then names no file.
    Answer bytes = call("import_project", R"({"filePath":"/nowhere.zip","fileBytes":)" + json_bytes(archive) +
                                              R"(,"overwriteIds":[]})");
    EXPECT_TRUE(bytes.json.starts_with(R"({"type":"conflict","file_path":"","imported":[])")) << bytes.json;

    // A picked path that is no text could never be named again.
    const fs::path odd = out / "M\xfctze.zip";
    // The name holds the single byte FC, which is no valid UTF-8. A conflict would have to return
    // the path as JSON text for the second call, and that text could not lead back to this file,
    // so the import refuses at once. The message shows U+FFFD in place of the byte.
    spit(odd, archive);
    dialogs.pick(odd);
    EXPECT_EQ(call("import_project", R"({"overwriteIds":[]})").json,
              json_text("Not found: the chosen file's path is not valid UTF-8 text, so it cannot be named again: " +
                        (out / "M\xef\xbf\xbdtze.zip").string() + " (rename the file or its folder and pick it again)"));

    // An empty byte list still counts as bytes given: it fails as an archive and opens no dialog.
    // A missing overwriteIds is an error of its own, never taken for an empty list.
    const std::pair<std::string, std::string> failures[] = {
        {R"({"fileBytes":[],"overwriteIds":[]})", "ZIP error: Not a zip archive"},
        {R"({"filePath":"/no/such.zip","overwriteIds":[]})", "IO error: No such file or directory (os error 2)"},
        {R"({"fileBytes":[1,2,3]})", "invalid args `overwriteIds` for command `import_project`: "
                                     "command import_project missing required key overwriteIds"},
    };
    for (const auto& [args, error] : failures) EXPECT_EQ(call("import_project", args).json, json_text(error)) << args;

    // Called directly with a state that has no workspace. The check has to come before the dialog,
    // or the user would pick a file for nothing; the count of dialogs asked proves that order.
    AppState none;
    CommandContext bare{none, dialogs, clock};
    const std::size_t asked = dialogs_asked();
    EXPECT_EQ(import_project(bare, std::nullopt, std::nullopt, {}).error(), AppError::workspace_not_configured());
    EXPECT_EQ(import_stash(bare, std::nullopt, std::nullopt).error(), AppError::workspace_not_configured());
    EXPECT_EQ(dialogs_asked(), asked);
}

// Separates failures on opening an entry, reported as "ZIP error", from failures while its data is
// read, reported as "IO error". Both name the entry, and in both cases files written earlier stay
// while the project's record is missing.
TEST_F(Import, EntriesThatCannotBeOpenedOrRead) {
    spit(out / "src/project.json", project_json("enc", "Enc"));
    spit(out / "src/notes/a.md", "a");
    spit(out / "src/notes/b.md", "b");
    // The record itself encrypted: named for what it is, not as missing.
    ASSERT_EQ(run_in(out / "src", "zip -q -P pw ../all.zip project.json notes/a.md").status, 0);
    EXPECT_EQ(import_file("import_project", out / "all.zip", "[]").json,
              json_text("ZIP error: project.json: the entry is encrypted"));
    // Another entry encrypted: the import stops there, after what came
    // before, and the project is not listed, its record not written.
    ASSERT_EQ(run_in(out / "src", "zip -q ../part.zip project.json notes/a.md && zip -q -P pw ../part.zip notes/b.md")
                  .status,
              0);
    // zip added notes/b.md to an existing archive with a password, so it is the only encrypted
    // entry and comes after the two plain ones.
    EXPECT_EQ(import_file("import_project", out / "part.zip", "[]").json,
              json_text("ZIP error: notes/b.md: the entry is encrypted"));
    // project.json is the first entry of the archive, yet it is absent here: the record is held
    // back until the other files are in place.
    EXPECT_EQ(files_below(root() / "projects/enc"), (std::map<std::string, std::string>{{"notes/a.md", "a"}}));
    EXPECT_EQ(call("list_projects").json, "[]");
    EXPECT_EQ(import_file("import_stash", out / "part.zip").json,
              json_text("ZIP error: notes/b.md: the entry is encrypted"));

    // A damaged entry opens, and fails while it is read.
    RawEntry damaged = stored_entry("notes/c.md", "checked against its CRC-32");
    // Flipping one bit of the stored checksum leaves the entry's data whole, so the mismatch can
    // only be found once all of it has been read.
    damaged.crc ^= 1;
    const std::string crc = zip_file(out, "crc.zip", {stored_entry("project.json", project_json("crc", "Crc")),
                                                      stored_entry("notes/a.md", "a"), damaged});
    EXPECT_EQ(import_file("import_project", crc, "[]").json, json_text("IO error: notes/c.md: CRC error"));
    EXPECT_EQ(files_below(root() / "projects/crc"), (std::map<std::string, std::string>{{"notes/a.md", "a"}}));
    EXPECT_EQ(call("list_projects").json, "[]");
}

// Whatever stops an import, the record that makes a project, a pattern or a
// yarn visible is not written before the files it stands for; and the same
// import once the cause is gone leaves the tree that one import that never
// failed leaves. A damaged entry stands in for the cause here (the disk that
// fills up and the kill have tests of their own).
TEST_F(Import, RecordsComeLastAndARetryFinishesWhatWasCutShort) {
    // Each case is imported twice from scratch: once intact for reference, and once with a broken
    // entry followed by the intact archive. The second workspace must end up identical to the
    // first.
    const std::string chart = sample_content();
    struct Case {
        const char* label;
        const char* command;
        std::vector<RawEntry> entries;  // record entries first, as other tools may order them
        // Counts from zero within entries. In the first case 4 is notes/b.md, the last entry, so
        // everything before it could already have been written when the error comes.
        std::size_t damaged;            // the entry whose CRC-32 is broken in the first try
        std::vector<std::string> absent;
    };
    // absent names the records that must be missing after the failed try. With all projects, the
    // damaged entry 3 is b's timer.json: project a is complete by then and rightly has its record,
    // so only b's is listed.
    const Case cases[] = {
        {"one project", "import_project",
         {stored_entry("project.json", project_json("p", "P", {"pat"})), stored_entry("notes/a.md", "a"),
          stored_entry("patterns/pat/meta.json", pattern_json("pat", "Chart")),
          stored_entry("patterns/pat/chart.pdf", chart), stored_entry("notes/b.md", "b")},
         4, {"projects/p/project.json", "patterns/pat/meta.json"}},
        {"its pattern", "import_project",
         {stored_entry("project.json", project_json("p", "P", {"pat"})),
          stored_entry("patterns/pat/meta.json", pattern_json("pat", "Chart")),
          stored_entry("patterns/pat/chart.pdf", chart)},
         2, {"projects/p/project.json", "patterns/pat/meta.json"}},
        {"all projects", "import_project",
         {stored_entry("projects/a/project.json", project_json("a", "A")), stored_entry("projects/a/notes/n.md", "n"),
          stored_entry("projects/b/project.json", project_json("b", "B")), stored_entry("projects/b/timer.json", "{}")},
         3, {"projects/b/project.json"}},
        {"the stash", "import_stash",
         {stored_entry("y1.json", "{\"id\":\"y1\"}"), stored_entry("y1/photo.jpg", chart),
          stored_entry("y2.json", "{\"id\":\"y2\"}"), stored_entry("y2/photo.jpg", chart)},
         3, {"stash/y1.json", "stash/y2.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string overwrite = std::string(c.command) == "import_project" ? "[]" : "";
        const std::string intact = zip_file(out, "intact.zip", c.entries);
        // A copy, because the intact entries are still needed for the error text and for the later
        // rounds.
        std::vector<RawEntry> broken_entries = c.entries;
        broken_entries[c.damaged].crc ^= 1;
        const std::string broken = zip_file(out, "broken.zip", broken_entries);

        TempDir once;
        switch_to(once.path());
        ASSERT_TRUE(import_file(c.command, intact, overwrite).ok);

        TempDir twice;
        switch_to(twice.path());
        Answer failed = import_file(c.command, broken, overwrite);
        EXPECT_EQ(failed.json, json_text("IO error: " + c.entries[c.damaged].name + ": CRC error"));
        for (const std::string& rel : c.absent) EXPECT_FALSE(fs::exists(twice / rel)) << rel;
        // The folders it made and left empty went with it.
        for (const std::string& empty : empty_folders_below(twice.path()))
            EXPECT_TRUE(empty == "patterns/" || empty == "projects/") << empty;
        EXPECT_EQ(call("list_patterns").json, "[]");
        EXPECT_EQ(call("list_stash").json, "[]");
        // Project a was finished before b failed, so in that one case the list is not empty.
        if (c.label != std::string("all projects")) EXPECT_EQ(call("list_projects").json, "[]");
        // The retry gets no overwrite permission for p. It works because a folder without its
        // record is not a project that could conflict.
        ASSERT_TRUE(import_file(c.command, intact, overwrite).ok);
        EXPECT_EQ(files_below(twice.path()), files_below(once.path()));
        // files_below would miss an empty folder; the tree lists folders too.
        EXPECT_EQ(tree_below(twice.path()), tree_below(once.path()));
    }
}

// A pattern folder counts as there only with a meta.json that reads; the
// page cache and anything else of the folder's own ("_" names) never comes
// out of an archive, where the viewer would show it as a page.
TEST_F(Import, PatternFoldersWithoutARecordAreWrittenWholeAndNeverTheirCache) {
    // Three local states: cut has files but no meta.json, bad has one that parses as JSON but is
    // no pattern record, and kept has a valid one. The first two count as missing and are filled
    // from the archive; the last is left entirely alone.
    put("patterns/cut/chart.pdf", "cut short");
    put("patterns/cut/_cache/p0-s10.jpg", "rendered here");
    put("patterns/bad/meta.json", "{}");
    put("patterns/kept/meta.json", pattern_json("kept", "Mine"));
    const std::string archive = zip_file(out, "p.zip", {
        stored_entry("project.json", project_json("p", "P", {"cut", "bad", "kept"})),
        stored_entry("patterns/cut/meta.json", pattern_json("cut", "Cut")),
        stored_entry("patterns/cut/chart.pdf", "whole"),
        stored_entry("patterns/cut/_cache/p0-s10.jpg", "planted page"),
        stored_entry("patterns/cut/_cache/p1-s10.jpg", "planted page"),
        stored_entry("patterns/bad/meta.json", pattern_json("bad", "Bad")),
        stored_entry("patterns/bad/sub/_x.txt", "planted deeper"),
        stored_entry("patterns/bad/_dir/", ""),
        stored_entry("patterns/bad/a_b.pdf", "kept: not a folder's own name"),
        stored_entry("patterns/kept/meta.json", pattern_json("kept", "Theirs")),
        stored_entry("patterns/kept/chart.pdf", "theirs"),
    });
    EXPECT_EQ(import_file("import_project", archive, "[]").json, R"({"type":"success","imported":["p"]})");
    // cut keeps its own rendered page, though the archive carried another under the same name.
    // a_b.pdf comes through, since only a name that begins with "_" is held back, and kept has not
    // even gained the archive's chart.pdf.
    EXPECT_EQ(files_below(root() / "patterns"),
              (std::map<std::string, std::string>{{"bad/a_b.pdf", "kept: not a folder's own name"},
                                                  {"bad/meta.json", pattern_json("bad", "Bad")},
                                                  {"cut/_cache/p0-s10.jpg", "rendered here"},
                                                  {"cut/chart.pdf", "whole"},
                                                  {"cut/meta.json", pattern_json("cut", "Cut")},
                                                  {"kept/meta.json", pattern_json("kept", "Mine")}}));
    EXPECT_FALSE(fs::exists(root() / "patterns/bad/_dir"));
    // Its only file was a "_" name one level down, so not even the folder may be made.
    EXPECT_FALSE(fs::exists(root() / "patterns/bad/sub"));
}

// A FIFO where the archive should be is refused at once, named or picked,
// instead of holding the import until something writes into it.
// An archive that holds a name twice lands as its later copy, every time:
// project files and records, pattern files and records, yarn files, photos
// and the containers file alike, however the files of one step are put in
// place together.
TEST_F(Import, ARepeatedNameLandsAsItsLaterCopy) {
    std::vector<RawEntry> projects, stash;
    // First a complete early copy of everything, then a complete late one, so the two entries of a
    // name lie far apart in the archive. Forty files of each sort give files that are put in place
    // together a chance to land in the wrong order.
    for (const char* copy : {"early", "late"}) {
        const std::string title = std::string(copy) == "late" ? "Late" : "Early";
        projects.push_back(stored_entry("projects/p/project.json", project_json("p", title, {"pa"})));
        for (int k = 0; k < 40; ++k) {
            const std::string n = std::to_string(k);
            projects.push_back(stored_entry("projects/p/notes/n" + n + ".md", copy + std::string(" note ") + n));
            projects.push_back(stored_entry("patterns/pa/page" + n + ".png", copy + std::string(" page ") + n));
            stash.push_back(stored_entry("y" + n + "/photo.jpg", copy + std::string(" photo ") + n));
            stash.push_back(stored_entry("y" + n + ".json", R"({"id":"y)" + n + R"(","notes":")" + copy + "\"}"));
        }
        projects.push_back(stored_entry("patterns/pa/meta.json", pattern_json("pa", title, "page0.png")));
        // The two containers files hold different ids. If both were merged instead of the later
        // one replacing the earlier, the container "early" would show up in the result.
        stash.push_back(stored_entry("containers.json", R"({"version":1,"containers":[{"id":")" + std::string(copy) +
                                                            R"(","name":"C","color_hex":"","shape":"box",)"
                                                            R"("canvas_x":0,"canvas_y":0}],"updated_at":"t"})"));
    }
    const std::string project_zip = zip_file(out, "all.zip", projects);
    const std::string stash_zip = zip_file(out, "stash.zip", stash);
    // Repeated in fresh workspaces, because an order that depends on timing could come out right
    // once by chance.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir fresh;
        switch_to(fresh.path());
        // The id appears once in the answer although the archive holds the project's record twice,
        // and the second copy is not reported as a conflict with the first.
        ASSERT_EQ(import_file("import_project", project_zip, "[]").json, R"({"type":"success","imported":["p"]})");
        ASSERT_TRUE(import_file("import_stash", stash_zip).ok);
        EXPECT_EQ(slurp(fresh / "projects/p/project.json"), project_json("p", "Late", {"pa"}));
        EXPECT_EQ(slurp(fresh / "patterns/pa/meta.json"), pattern_json("pa", "Late", "page0.png"));
        for (int k = 0; k < 40; ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(slurp(fresh / ("projects/p/notes/n" + n + ".md")), "late note " + n);
            EXPECT_EQ(slurp(fresh / ("patterns/pa/page" + n + ".png")), "late page " + n);
            EXPECT_EQ(slurp(fresh / ("stash/y" + n + "/photo.jpg")), "late photo " + n);
            EXPECT_EQ(slurp(fresh / ("stash/y" + n + ".json")), R"({"id":"y)" + n + R"(","notes":"late"})");
        }
        EXPECT_NE(slurp(fresh / "stash/containers.json").find("\"id\": \"late\""), std::string::npos);
        EXPECT_EQ(slurp(fresh / "stash/containers.json").find("\"id\": \"early\""), std::string::npos);
    }
}

// On exFAT, as on most NAS shares, names that differ only in case are one
// file: of two such entries the later one stays, every time, as of a name
// the archive holds twice. Where case matters, both are written.
TEST_F(Import, OfNamesThatDifferOnlyInCaseTheLaterCopyStaysOnExfat) {
    // The early copy of each pair has the name with capitals and the late one the lower-case name,
    // such as N0.md and n0.md. Where case does not matter, both lead to one file and its content
    // tells which copy won.
    std::vector<RawEntry> projects, stash;
    projects.push_back(stored_entry("projects/p/project.json", project_json("p", "P", {"pa"})));
    projects.push_back(stored_entry("patterns/pa/meta.json", pattern_json("pa", "A", "page0.png")));
    // Each pair side by side, so that the two are put in place together.
    for (int k = 0; k < 40; ++k) {
        const std::string n = std::to_string(k);
        for (const char* copy : {"early", "late"}) {
            const bool late = std::string(copy) == "late";
            projects.push_back(stored_entry("projects/p/notes/" + std::string(late ? "n" : "N") + n + ".md", copy));
            projects.push_back(stored_entry(std::string(late ? "patterns/pa/page" : "patterns/pa/PAGE") + n + ".png", copy));
            stash.push_back(stored_entry("y" + n + (late ? "/photo.jpg" : "/Photo.JPG"), copy));
            // Both yarn files carry the same id in lower case, so only the notes tell the copies
            // apart.
            stash.push_back(stored_entry((late ? "y" : "Y") + n + ".json", R"({"id":"y)" + n + R"(","notes":")" + copy + "\"}"));
        }
    }
    const std::string project_zip = zip_file(out, "all.zip", projects);
    const std::string stash_zip = zip_file(out, "stash.zip", stash);

    // The first import goes to the fixture's own workspace, where case is expected to matter: both
    // spellings must exist, each with its own content.
    ASSERT_TRUE(import_file("import_project", project_zip, "[]").ok);
    ASSERT_TRUE(import_file("import_stash", stash_zip).ok);
    EXPECT_EQ(slurp(root() / "projects/p/notes/N0.md"), "early");
    EXPECT_EQ(slurp(root() / "projects/p/notes/n0.md"), "late");
    EXPECT_EQ(slurp(root() / "stash/Y0.json"), R"({"id":"y0","notes":"early"})");

    ExfatDisk disk;
    // Comes after the checks that need no such disk, so those still run on a machine where exFAT
    // cannot be mounted.
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Every round gets a folder of its own on the one disk, so nothing is left there from the
        // round before.
        const fs::path ws = disk / ("ws" + std::to_string(round));
        switch_to(ws);
        ASSERT_TRUE(import_file("import_project", project_zip, "[]").ok);
        ASSERT_TRUE(import_file("import_stash", stash_zip).ok);
        for (int k = 0; k < 40; ++k) {
            const std::string n = std::to_string(k);
            EXPECT_EQ(slurp(ws / ("projects/p/notes/n" + n + ".md")), "late");
            EXPECT_EQ(slurp(ws / ("patterns/pa/page" + n + ".png")), "late");
            EXPECT_EQ(slurp(ws / ("stash/y" + n + "/photo.jpg")), "late");
            EXPECT_EQ(slurp(ws / ("stash/y" + n + ".json")), R"({"id":"y)" + n + R"(","notes":"late"})");
        }
    }
}

// What a sync service, a NAS or version control keeps in a folder never
// comes out of an archive: an overwriting import would set that tool's own
// record of the folder back (an older notes/.git/index over the newer one).
// The pattern file that meta.json names comes out whatever its name, and
// the containers file's name in another case never stands for a yarn.
TEST_F(Import, NamesOthersKeepInFoldersAreNeverWritten) {
    put("projects/p/project.json", project_json("p", "Mine", {"pa"}));
    // A local file that the archive also carries, with older content. Project p is overwritten
    // below, so nothing but the rule about names protects it.
    put("projects/p/notes/.git/index", "newer");
    // The names are spread over every place where a filter could be missed: the project's top,
    // notes/, annotations/, a pattern's own folder, a folder nested in it, and a whole pattern
    // called .git.
    const std::string one = zip_file(
        out, "one.zip",
        {stored_entry("project.json", project_json("p", "Theirs", {"pa", "pb"})), stored_entry("notes/n1.md", "note"),
         stored_entry("notes/.git/index", "older"), stored_entry("notes/.sync_3f2a.db", "the sync service's"),
         stored_entry(".stfolder/marker", "the sync service's"),
         stored_entry("annotations/@eaDir/pa-p0.json/SYNOFILE_THUMB_M.jpg", "the NAS's"),
         stored_entry("patterns/pa/meta.json", pattern_json("pa", "A")), stored_entry("patterns/pa/chart.pdf", "chart"),
         stored_entry("patterns/pa/.DS_Store", "the file manager's"),
         stored_entry("patterns/pa/@eaDir/chart.pdf/SYNOFILE_THUMB_XL.jpg", "the NAS's"),
         stored_entry("patterns/pb/meta.json", pattern_json("pb", "B", ".pdf")), stored_entry("patterns/pb/.pdf", "%PDF"),
         stored_entry("patterns/pb/.hidden", "not the pattern's file"),
         stored_entry("patterns/.git/meta.json", pattern_json(".git", "G"))});
    ASSERT_EQ(import_file("import_project", one, R"(["p"])").json, R"({"type":"success","imported":["p"]})");
    EXPECT_EQ(files_below(root() / "projects/p"),
              (std::map<std::string, std::string>{{"notes/.git/index", "newer"},
                                                  {"notes/n1.md", "note"},
                                                  {"project.json", project_json("p", "Theirs", {"pa", "pb"})}}));
    // pb/.pdf is kept despite its leading dot because pb's meta.json names it as the pattern's
    // file; .hidden beside it has no such claim.
    EXPECT_EQ(files_below(root() / "patterns"),
              (std::map<std::string, std::string>{{"pa/chart.pdf", "chart"},
                                                  {"pa/meta.json", pattern_json("pa", "A")},
                                                  {"pb/.pdf", "%PDF"},
                                                  {"pb/meta.json", pattern_json("pb", "B", ".pdf")}}));

    // Containers.json is an empty containers file in another case. On a disk that ignores case,
    // writing it as a yarn would put it in the place of containers.json.
    const std::string stash = zip_file(
        out, "stash.zip",
        {stored_entry("y1.json", R"({"id":"y1"})"), stored_entry("y1/photo.jpg", "jpeg"),
         stored_entry("y1/.DS_Store", "the file manager's"), stored_entry("._y1.json", "the file manager's"),
         stored_entry(".sync/y2.json", "the sync service's"),
         stored_entry("@eaDir/y1.json/SYNOFILE_THUMB_S.jpg", "the NAS's"),
         stored_entry("Containers.json", R"({"version":1,"containers":[],"updated_at":""})")});
    // One added yarn: ._y1.json, .sync/y2.json and Containers.json are left out of the count as
    // well as off the disk.
    EXPECT_EQ(import_file("import_stash", stash).json,
              R"({"added_yarns":1,"skipped_yarns":0,"added_containers":0,"skipped_containers":0})");
    EXPECT_EQ(files_below(root() / "stash"),
              (std::map<std::string, std::string>{{"y1.json", R"({"id":"y1"})"}, {"y1/photo.jpg", "jpeg"}}));
}

// Names of the temporary form are what only a replacement cut short makes:
// no export carries one, and an import passes them over, so that no stored
// name ever takes the form that opening a workspace removes.
TEST_F(Import, EntriesOfTheTemporaryFormAreNeverWritten) {
    // The form is a stem, a dot, 16 hex digits and .tmp. It appears here as a file beside a
    // record, in notes/, in a pattern, and as the id of a pattern that the project itself lists.
    const std::string project_zip = zip_file(
        out, "all.zip",
        {stored_entry("projects/p/project.json", project_json("p", "P", {"pa", "pb.0123456789abcdef.tmp"})),
         stored_entry("projects/p/counters.0123456789abcdef.tmp", "half"),
         stored_entry("projects/p/notes/n1.md", "note"),
         stored_entry("projects/p/notes/n1.meta.0123456789abcdef.tmp", "half"),
         stored_entry("patterns/pa/meta.json", pattern_json("pa", "A")),
         stored_entry("patterns/pa/chart.pdf", "chart"),
         stored_entry("patterns/pa/chart.0123456789abcdef.tmp", "half"),
         stored_entry("patterns/pb.0123456789abcdef.tmp/meta.json", pattern_json("pb.0123456789abcdef.tmp", "B")),
         stored_entry("patterns/pb.0123456789abcdef.tmp/chart.pdf", "chart")});
    const std::string stash_zip = zip_file(out, "stash.zip",
                                           {stored_entry("y1.json", R"({"id":"y1"})"),
                                            stored_entry("y1.0123456789abcdef.tmp", "half"),
                                            stored_entry("y1/photo.0123456789abcdef.tmp", "half")});
    ASSERT_TRUE(import_file("import_project", project_zip, "[]").ok);
    ASSERT_TRUE(import_file("import_stash", stash_zip).ok);
    // The whole tree is compared, so a leftover folder would show too: neither
    // patterns/pb.0123456789abcdef.tmp/ nor stash/y1/ exists, since all they would have held was
    // passed over.
    EXPECT_EQ(tree_below(root()),
              (std::vector<std::string>{"patterns/", "patterns/pa/", "patterns/pa/chart.pdf", "patterns/pa/meta.json",
                                        "projects/", "projects/p/", "projects/p/notes/", "projects/p/notes/n1.md",
                                        "projects/p/project.json", "stash/", "stash/y1.json", "workspace.json"}));
}

// Names once refused are stored under a safe form, and travel out and back
// whole: the pattern lists with its file, in the workspace it came from and
// in one it is imported into.
TEST_F(Import, PatternsOfOnceRefusedNamesRoundTrip) {
    // 79 characters of three bytes and ".pdf" make 241 bytes. The stored name has 77, thus 235
    // bytes. The run of x shows that 237 bytes still fit (233 + 4), but a 78th character would
    // need 238, so the cut falls between characters and never inside one.
    std::string cjk;
    for (int k = 0; k < 79; ++k) cjk += "\xe7\xb7\xa8";  // 編, three bytes
    std::string long_stem;
    for (int k = 0; k < 77; ++k) long_stem += "\xe7\xb7\xa8";
    const std::string pdf = "%PDF-1.7\n% a chart";
    struct Case { std::string sent, stored; };
    // Each pair is the name sent and the name stored. Only the stem gives way: the long names are
    // shortened before the extension, and 300 x without one gain ".pdf". The literal after \x7f is
    // split because "de" would otherwise be read as more hex digits.
    const Case cases[] = {
        {"_chart.pdf", "-chart.pdf"},
        {"chart.0123456789abcdef.tmp", "chart.0123456789abcdef_.tmp"},
        {"meta.json", "meta_.json"},
        {"tab\there.pdf", "tab_here.pdf"},
        {"line\nbreak.pdf", "line_break.pdf"},
        {"\x7f" "del.pdf", "-del.pdf"},
        {cjk + ".pdf", long_stem + ".pdf"},
        {std::string(300, 'x'), std::string(233, 'x') + ".pdf"},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Waits for the import to finish, so that the record and the file can be read straight
        // away.
        auto r = import_pattern_data(ctx, "T", c.sent, Bytes(pdf.begin(), pdf.end())).wait();
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->filename, c.stored);
        EXPECT_EQ(slurp(root() / "patterns" / r->id / c.stored), pdf);
        ids.push_back(r->id);
    }
    put("projects/p/project.json", project_json("p", "P", ids));
    ASSERT_TRUE(export_to("export_all_projects", out / "all.zip").ok);
    EXPECT_EQ(run_in(out.path(), "unzip -t all.zip").status, 0);
    // Taken while the commands still look at the first workspace, to be compared with the listing
    // after the import.
    const std::string listed_here = call("list_patterns").json;
    TempDir fresh;
    switch_to(fresh.path());
    ASSERT_TRUE(import_file("import_project", out / "all.zip", "[]").ok);
    EXPECT_EQ(call("list_patterns").json, listed_here);
    EXPECT_EQ(files_below(fresh / "patterns"), files_below(root() / "patterns"));
    for (const std::string& id : ids) EXPECT_TRUE(call("get_pattern_asset_uri", R"({"patternId":")" + id + "\"}").ok);
}

// Opening a FIFO for reading normally waits for a writer, and none ever comes here, so an import
// that did not check the kind of file first would make this test hang, not fail.
TEST_F(Import, AnArchiveThatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((out / "pipe.zip").c_str(), 0644), 0);
    for (const char* command : {"import_project", "import_stash"}) {
        SCOPED_TRACE(command);
        const std::string overwrite = std::string(command) == "import_project" ? "[]" : "";
        EXPECT_EQ(import_file(command, out / "pipe.zip", overwrite).json, json_text("IO error: not a regular file"));
        dialogs.pick(out / "pipe.zip");
        // The same pipe, now through the dialog: a picked path must go through the same check as a
        // named one.
        EXPECT_EQ(call(command, overwrite.empty() ? "{}" : R"({"overwriteIds":[]})").json,
                  json_text("IO error: not a regular file"));
        // out itself is a folder, which has an error text of its own.
        EXPECT_EQ(import_file(command, out.path(), overwrite).json,
                  json_text("IO error: Is a directory (os error 21)"));
    }
}

}  // namespace
}  // namespace tf::test
