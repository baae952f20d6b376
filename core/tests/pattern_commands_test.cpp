// The pattern library's commands on a real workspace: imports from the
// dialog and from bytes, the list, removal, the pattern file as a data URL
// and PDF pages through the command.
#include <gmock/gmock.h>
#include <turbojpeg.h>

#include <array>
#include <regex>
#include <span>

#include "base64.hpp"
#include "commands/patterns.hpp"
#include "commands/projects.hpp"
#include "commands/workspace.hpp"
#include "exfat_disk.hpp"
#include "json/value.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// The signature at the start is enough for the import to take these bytes as a PDF. Tests that
// need pages counted or drawn use the fixtures' real documents instead.
const std::string kPdf = "%PDF-1.7\n% not a whole document";
// The smallest whole pictures: an image pattern is checked by the picture
// library when it is imported.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x00\x00\x00\x00\x3a\x7e\x9b\x55\x00\x00\x00\x0a\x49\x44\x41\x54\x78\x9c\x63\x68\x00\x00\x00"
    "\x82\x00\x81\x77\xcd\x72\xb6\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    67);
// The length is passed because the data holds zero bytes, at the first of which a string built
// from the literal alone would end.
const std::string kJpeg(
    "\xff\xd8\xff\xdb\x00\x43\x00\x10\x0b\x0c\x0e\x0c\x0a\x10\x0e\x0d\x0e\x12\x11\x10\x13\x18\x28\x1a"
    "\x18\x16\x16\x18\x31\x23\x25\x1d\x28\x3a\x33\x3d\x3c\x39\x33\x38\x37\x40\x48\x5c\x4e\x40\x44\x57"
    "\x45\x37\x38\x50\x6d\x51\x57\x5f\x62\x67\x68\x67\x3e\x4d\x71\x79\x70\x64\x78\x5c\x65\x67\x63\xff"
    "\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00\xff\xc4\x00\x1f\x00\x00\x01\x05\x01\x01\x01\x01"
    "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff\xc4\x00"
    "\xb5\x10\x00\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7d\x01\x02\x03\x00\x04\x11"
    "\x05\x12\x21\x31\x41\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xa1\x08\x23\x42\xb1\xc1\x15\x52"
    "\xd1\xf0\x24\x33\x62\x72\x82\x09\x0a\x16\x17\x18\x19\x1a\x25\x26\x27\x28\x29\x2a\x34\x35\x36\x37"
    "\x38\x39\x3a\x43\x44\x45\x46\x47\x48\x49\x4a\x53\x54\x55\x56\x57\x58\x59\x5a\x63\x64\x65\x66\x67"
    "\x68\x69\x6a\x73\x74\x75\x76\x77\x78\x79\x7a\x83\x84\x85\x86\x87\x88\x89\x8a\x92\x93\x94\x95\x96"
    "\x97\x98\x99\x9a\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9\xba\xc2\xc3"
    "\xc4\xc5\xc6\xc7\xc8\xc9\xca\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xe1\xe2\xe3\xe4\xe5\xe6\xe7\xe8"
    "\xe9\xea\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\xfa\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x2b\xff"
    "\xd9",
    313);

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Writes bytes as the JSON array of numbers that the import command takes: "%P" becomes [37,80],
// and no bytes become []. Reading them as unsigned char keeps values from 0x80 up from coming out
// negative.
std::string json_bytes(std::string_view s) {
    std::string out = "[";
    for (unsigned char c : s) out += (out.size() > 1 ? "," : "") + std::to_string(c);
    return out + "]";
}

// The third group must begin with 4, the version, and the fourth with 8, 9, a or b, the variant.
// The whole string has to match, in small letters.
bool is_uuid_v4(const std::string& id) {
    return std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

// Adds to the workspace fixture what these tests share: a snapshot of patterns/ to compare before
// and after a call, records written by hand, and the text of an error answer.
class PatternCommands : public WorkspaceFixture {
protected:
    fs::path patterns() const { return root() / "patterns"; }
    // Every path below patterns/, to show that a refused call wrote nothing.
    std::vector<fs::path> pattern_tree() const {
        // The iterator gives entries in no set order, so they are sorted before two snapshots are
        // compared. It throws if patterns/ does not exist.
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(patterns())) all.push_back(e.path());
        std::ranges::sort(all);
        return all;
    }
    // A failed import answers its text and leaves patterns/ as it was.
    void expect_refused(const Result<PatternMeta>& r, const std::string& error, const std::vector<fs::path>& before) {
        // An import that went through has no error to read, so it is reported by its stored name.
        // The failure does not end the helper, and the folder is still compared below.
        if (r) {
            ADD_FAILURE() << "imported as " << r->filename;
        } else if (error.ends_with(": ")) {
            // Only the start: the picture library's own words follow.
            EXPECT_THAT(r.error().text(), ::testing::StartsWith(error));
        } else {
            EXPECT_EQ(r.error().text(), error);
        }
        // The caller must take the snapshot just before its call, since earlier cases of the same
        // test may have added patterns.
        EXPECT_EQ(pattern_tree(), before);
    }
    // Writes the record directly, without an import, so that it can name a file no import would
    // store. The id and the time go into the JSON as they are and must need no escaping; the file
    // name is escaped.
    void write_meta(const std::string& id, const std::string& filename, const std::string& created_at = "c") {
        spit(patterns() / id / "meta.json",
             R"({"version":1,"id":")" + id + R"(","title":"t","filename":)" + json_text(filename) +
                 R"(,"file_type":"pdf","page_count":null,"created_at":")" + created_at + "\"}");
    }
    static std::string json_text(const std::string& s) {
        return json::to_string(json::Value::string(s));
    }
    // An error answer is a JSON string, returned here without its quotes. Anything else is
    // returned as raw JSON, so a failed comparison shows what came instead.
    std::string error_of(const Answer& a) {
        EXPECT_FALSE(a.ok) << a.json;
        auto v = json::parse(a.json);
        return v && v->is_string() ? v->as_string() : a.json;
    }
};

TEST_F(PatternCommands, ImportedBytesAreKnownByTheirContentElseByTheirName) {
    // An empty error means the import must succeed with the stored name and kind given; otherwise
    // those two are left empty and unused.
    struct Case { std::string name; std::string data; std::string stored; std::string kind; std::string error; };
    // Content goes before the name: "chart.jpg" holding a PDF is a pdf and keeps its name, while
    // "scan" without an extension gains .png. "scan.PNG" holding a JPEG keeps its extension.
    // "_cache" shows two changes at once: the leading underscore becomes a dash and .pdf is added,
    // giving "-cache.pdf".
    const Case cases[] = {
        {"chart.jpg", kPdf, "chart.jpg", "pdf", ""},
        {"scan", kPng, "scan.png", "image", ""},
        {"scan.PNG", kJpeg, "scan.PNG", "image", ""},
        {"photo", kJpeg, "photo.jpg", "image", ""},
        {"", kPdf, ".pdf", "pdf", ""},
        // Too short to tell: the extension decides, and the picture library
        // finds no picture in it.
        {"a.jpeg", "\xFF\xD8", "", "", "IO error: not a PNG or JPEG picture"},
        {"a.pdf", "", "a.pdf", "pdf", ""},
        {"readme", "plain text", "", "", "Not found: Unsupported file type"},
        {"sub/x.pdf", kPdf, "", "", "Not found: sub/x.pdf"},
        {"..", kPdf, "", "", "Not found: .."},
        // What a picked file's name may hold is mapped as for a picked file.
        {"..\\x.pdf", kPdf, ".._x.pdf", "pdf", ""},
        {"a:b.pdf", kPdf, "a_b.pdf", "pdf", ""},
        {"a\\b.pdf", kPdf, "a_b.pdf", "pdf", ""},
        // Names the folder's own entries or temporaries could take, or that
        // no file could have, are stored under a safe form of them.
        {std::string("a\0b.pdf", 7), kPdf, "a_b.pdf", "pdf", ""},
        {"meta.json", kPdf, "meta_.json", "pdf", ""},
        {"META.JSON", kPdf, "META_.JSON", "pdf", ""},
        {"meta.tmp", kPdf, "meta_.tmp", "pdf", ""},
        {"_x.pdf", kPdf, "-x.pdf", "pdf", ""},
        {"_cache", kPdf, "-cache.pdf", "pdf", ""},
        {"chart.0123456789abcdef.tmp", kPdf, "chart.0123456789abcdef_.tmp", "pdf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        // Taken anew for each case, because each import that succeeded before has left a folder.
        const auto before = pattern_tree();
        auto r = import_pattern_data(ctx, "Lace Shawl ", c.name, bytes_of(c.data)).wait();
        if (!c.error.empty()) {
            expect_refused(r, c.error, before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(is_uuid_v4(r->id)) << r->id;
        // The title is stored as sent, its trailing space included.
        EXPECT_EQ(r->title, "Lace Shawl ");
        EXPECT_EQ(r->filename, c.stored);
        EXPECT_EQ(r->file_type, c.kind);
        EXPECT_EQ(r->page_count, std::nullopt);  // bytes are never counted
        EXPECT_EQ(slurp(patterns() / r->id / c.stored), c.data);
        // The file on disk must be the very record that was answered, in its indented form.
        EXPECT_EQ(slurp(patterns() / r->id / "meta.json"), rec::to_pretty(*r));
    }
}

TEST_F(PatternCommands, AnImportAnswersAndStoresTheWholeRecord) {
    const Answer a = call("import_pattern_data", R"({"title":"","filename":"chart.jpg","data":)" + json_bytes(kPdf) + "}");
    ASSERT_TRUE(a.ok) << a.json;
    // The id differs on each run, so the pattern captures it and checks the rest of the answer,
    // field order included. The match points into a.json, which has to live as long as m is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(a.json, m, std::regex(R"re(\{"version":1,"id":"([^"]+)","title":"","filename":"chart.jpg",)re"
                                                       R"re("file_type":"pdf","page_count":null,)re"
                                                       R"re("created_at":"2024-05-01T10:00:00\+00:00"\})re")))
        << a.json;
    const std::string id = m[1];
    // On disk the record is indented by two spaces and has no line break at its end; the answer
    // above carries the same fields in compact form.
    EXPECT_EQ(slurp(patterns() / id / "meta.json"), "{\n"
                                                    "  \"version\": 1,\n"
                                                    "  \"id\": \"" + id + "\",\n"
                                                    "  \"title\": \"\",\n"
                                                    "  \"filename\": \"chart.jpg\",\n"
                                                    "  \"file_type\": \"pdf\",\n"
                                                    "  \"page_count\": null,\n"
                                                    "  \"created_at\": \"2024-05-01T10:00:00+00:00\"\n"
                                                    "}");
    // The same bytes again are another pattern.
    auto again = import_pattern_data(ctx, "", "chart.jpg", bytes_of(kPdf)).wait();
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, id);
    // 256 is the first number a byte cannot hold. The arguments are refused with the name of the
    // field and of the command.
    EXPECT_EQ(call("import_pattern_data", R"({"title":"t","filename":"a.pdf","data":[256]})").json,
              "\"invalid args `data` for command `import_pattern_data`: invalid value: integer `256`, expected u8\"");
}

TEST_F(PatternCommands, APickedFileIsCopiedInUnderItsOwnNameAndCounted) {
    TempDir picked;
    // This fixture has three pages, the count expected below of every copy that is imported as a
    // PDF.
    write_letter_pages(picked / "Chart.PDF");
    fs::copy_file(picked / "Chart.PDF", picked / "Socks: v2.pdf");
    fs::copy_file(picked / "Chart.PDF", picked / "back\\slash.pdf");
    fs::copy_file(picked / "Chart.PDF", picked / "scan.png");  // the name decides, not the content
    fs::copy_file(picked / "Chart.PDF", picked / "_draft.pdf");
    // A PDF that cannot be counted is still worth storing: it is imported with no page count
    // instead of being refused.
    spit(picked / "damaged.pdf", damaged_pdf());
    spit(picked / "notes.txt", "knit 2");
    spit(picked / "README", "purl 2");

    struct Case {
        std::string file;  // empty: the dialog is dismissed; "url": no local file
        std::string stored, kind;
        std::optional<std::uint32_t> pages;
        std::string error;
    };
    const Case cases[] = {
        {"Chart.PDF", "Chart.PDF", "pdf", 3, ""},
        {"Socks: v2.pdf", "Socks_ v2.pdf", "pdf", 3, ""},
        {"back\\slash.pdf", "back_slash.pdf", "pdf", 3, ""},
        // The name decides the kind; no picture library reads a PDF.
        {"scan.png", "", "", std::nullopt, "IO error: not a PNG or JPEG picture"},
        {"damaged.pdf", "damaged.pdf", "pdf", std::nullopt, ""},  // imported all the same, uncounted
        {"notes.txt", "", "", std::nullopt, "Not found: Unsupported file type: txt"},
        {"README", "", "", std::nullopt, "Not found: Unsupported file type: "},
        {"_draft.pdf", "-draft.pdf", "pdf", 3, ""},
        {"", "", "", std::nullopt, "Not found: No file selected"},
        {"url", "", "", std::nullopt, "IO error: URL is not a valid path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.file.empty()) dialogs.dismiss();
        else if (c.file == "url") dialogs.not_local("the chosen location is not a local path: sftp://host/a.pdf");
        else dialogs.pick(picked / c.file);
        // The dialog's answer is set before the import starts, since the import asks for it on its
        // way.
        const auto before = pattern_tree();
        auto r = import_pattern(ctx, "Socks").wait();
        if (!c.error.empty()) {
            expect_refused(r, c.error, before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->filename, c.stored);
        EXPECT_EQ(r->file_type, c.kind);
        EXPECT_EQ(r->page_count, c.pages);
        // The copy holds the same bytes even where its name was changed, as for "Socks: v2.pdf",
        // stored as "Socks_ v2.pdf".
        EXPECT_EQ(slurp(patterns() / r->id / c.stored), slurp(picked / c.file));
        EXPECT_TRUE(fs::exists(picked / c.file));  // copied, not moved
        EXPECT_EQ(slurp(patterns() / r->id / "meta.json"), rec::to_pretty(*r));
    }
}

// On exFAT (a memory card, many NAS shares) a name is one in any case, and
// characters that a Linux name may hold are refused: a pattern is stored
// under a name the folder takes, and its file is never its own record.
TEST_F(PatternCommands, OnExfatAPatternIsStoredUnderANameTheFolderTakes) {
    ExfatDisk disk;
    // Where no exFAT disk can be mounted the test is skipped with the reason, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.skip_reason();
    const fs::path ws = disk / "ws";
    ASSERT_TRUE(init_workspace(ws, DiskStorage(), clock));
    // From here on the commands work on the exFAT workspace, while root() and patterns() still
    // name the fixture's own; that is why the paths below start from ws.
    state.replace(ws);
    TempDir picked;
    write_letter_pages(picked / "Socks?.pdf");
    struct Case {
        std::string name, stored;
        bool picked;
    };
    // "Socks?.pdf" comes both picked and sent, since both ways must give the same name.
    // "?draft.pdf" shows two rules together: the question mark would become an underscore, but a
    // stored name does not begin with one, so the result is "-draft.pdf".
    const Case cases[] = {
        {"Socks?.pdf", "Socks_.pdf", true},   {"Socks?.pdf", "Socks_.pdf", false},
        {"META.JSON", "META_.JSON", false},   {"Meta.Json", "Meta_.Json", false},
        {"a*b|c<d>.pdf", "a_b_c_d_.pdf", false}, {"?draft.pdf", "-draft.pdf", false},
        {"plain.pdf", "plain.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.picked ? " picked" : " sent"));
        // Picked files are real documents, because their pages are counted; sent bytes need only
        // the signature.
        const std::string content = c.picked ? slurp(picked / c.name) : kPdf;
        if (c.picked) dialogs.pick(picked / c.name);
        auto r = c.picked ? import_pattern(ctx, "Socks").wait()
                          : import_pattern_data(ctx, "Socks", c.name, bytes_of(content)).wait();
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->filename, c.stored);
        EXPECT_EQ(slurp(ws / "patterns" / r->id / c.stored), content);
        // Reads the pattern back through its record, which shows that the name in the record is
        // the one the disk took. Were "Meta.Json" stored unchanged, it would be the same file as
        // meta.json here.
        EXPECT_EQ(call("get_pattern_asset_uri", R"({"patternId":")" + r->id + "\"}").json,
                  json_text(data_url("application/octet-stream", content)));
        EXPECT_NE(call("list_patterns").json.find(r->id), std::string::npos);
    }
}

// Answers every dialog as dismissed and remembers what it was asked.
class RecordingDialogs final : public DialogService {
public:
    DialogAnswer pick_folder() override { return {}; }
    DialogAnswer pick_file(const std::vector<FileFilter>& filters) override {
        // Only the requests for opening a file are recorded, one entry for each, with the filters
        // it came with.
        asked.push_back(filters);
        return {};
    }
    DialogAnswer save_file(const std::vector<FileFilter>&, const std::string&) override { return {}; }
    std::vector<std::vector<FileFilter>> asked;
};

TEST_F(PatternCommands, TheOpenDialogAsksForPatternFilesOnceAWorkspaceIsChosen) {
    RecordingDialogs recorder;
    AppState no_workspace;
    CommandContext without{no_workspace, recorder, clock};
    // The workspace is checked before the dialog opens, so that nobody picks a file that could not
    // be stored; the recorder must therefore still be empty.
    EXPECT_EQ(import_pattern(without, "t").wait().error().text(), "Workspace not configured");
    EXPECT_TRUE(recorder.asked.empty());

    CommandContext with{state, recorder, clock};
    EXPECT_EQ(import_pattern(with, "t").wait().error().text(), "Not found: No file selected");
    ASSERT_EQ(recorder.asked.size(), 1u);
    ASSERT_EQ(recorder.asked[0].size(), 1u);
    EXPECT_EQ(recorder.asked[0][0].name, "Pattern");
    // The extensions are compared in order as well as by content.
    EXPECT_EQ(recorder.asked[0][0].extensions, (std::vector<std::string>{"pdf", "png", "jpg", "jpeg"}));
}

TEST_F(PatternCommands, TheListHoldsEveryReadableRecordNewestFirst) {
    // A workspace without a patterns folder, and then one with an empty folder, both list as no
    // patterns and not as an error.
    fs::remove_all(patterns());
    EXPECT_EQ(call("list_patterns").json, "[]");
    fs::create_directories(patterns());
    EXPECT_EQ(call("list_patterns").json, "[]");

    // Written in the exact form and field order of the answer, so that the same text can serve as
    // the expected output at the end.
    const std::string noon = R"({"version":1,"id":"noon","title":"Noon","filename":"a.pdf","file_type":"pdf",)"
                             R"("page_count":2,"created_at":"2024-05-01T10:00:00+00:00"})";
    spit(patterns() / "noon" / "meta.json", noon);
    // ".500" sorts after "+00:00" as text: the later time lists first.
    spit(patterns() / "later" / "meta.json",
         R"({"created_at":"2024-05-01T10:00:00.500+00:00","file_type":"image","filename":"b.png","title":"Later",)"
         R"("id":"later","version":3,"notes":{"kept":false}})");
    spit(patterns() / "bare" / "notes.txt", "no record here");
    spit(patterns() / "broken" / "meta.json", "{\"version\":1,");
    // From here each record is valid JSON but does not fit: no title, a version with a decimal
    // point, a negative page count. Each is left out without spoiling the list.
    spit(patterns() / "untitled" / "meta.json",
         R"({"version":1,"id":"u","filename":"a.pdf","file_type":"pdf","created_at":"2025"})");
    spit(patterns() / "float-version" / "meta.json",
         R"({"version":1.0,"id":"f","title":"t","filename":"a.pdf","file_type":"pdf","created_at":"2025"})");
    spit(patterns() / "negative-count" / "meta.json",
         R"({"version":1,"id":"n","title":"t","filename":"a.pdf","file_type":"pdf","page_count":-1,"created_at":"2025"})");
    spit(patterns() / "stray.json", noon);  // files directly in patterns/ are no patterns

    // The later record comes back in the fixed field order whatever its order on disk, with
    // page_count null where it had none and without the unknown "notes". Its version 3 is kept as
    // it was.
    EXPECT_EQ(call("list_patterns").json,
              R"([{"version":3,"id":"later","title":"Later","filename":"b.png","file_type":"image","page_count":null,)"
              R"("created_at":"2024-05-01T10:00:00.500+00:00"},)" + noon + "]");
}

TEST_F(PatternCommands, ThePatternFileAsADataUrl) {
    struct Case { std::string filename; std::string content; std::string answer; };
    // The media type follows the extension in any case, not the content: the text "jpeg" in
    // photo.jpeg is still image/jpeg, and a PDF gets the general type. An empty file gives a data
    // URL with nothing after the comma.
    const Case cases[] = {
        {"Chart.JPG", kJpeg, "data:image/jpeg;base64," + base64_encode(kJpeg)},
        {"photo.jpeg", "jpeg", "data:image/jpeg;base64,anBlZw=="},
        {"scan.Png", kPng, "data:image/png;base64," + base64_encode(kPng)},
        {"chart.pdf", kPdf, "data:application/octet-stream;base64," + base64_encode(kPdf)},
        {"README", "x", "data:application/octet-stream;base64,eA=="},
        {"empty.png", "", "data:image/png;base64,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        // The same id is used each time, so the files of earlier cases stay in the folder; the
        // record alone decides which one is read.
        write_meta("p", c.filename);
        spit(patterns() / "p" / c.filename, c.content);
        const Answer a = call("get_pattern_asset_uri", R"({"patternId":"p"})");
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_EQ(a.json, json_text(c.answer));
    }
}

TEST_F(PatternCommands, RefusedIdsAndStoredNamesTouchNothing) {
    // A record that came in an archive names a file outside its folder.
    spit(root() / "secret.txt", "not a pattern");
    // From patterns/outside the two steps up lead to the secret.txt written above. The file
    // exists, so the refusal must come from the name and not from a failed read.
    write_meta("outside", "../../secret.txt");
    write_meta("backslash", "a\\b.jpg");
    write_meta("own-record", "meta.json");
    write_meta("cache", "_cache");
    // The folder is really there, so here too it is the name that is refused.
    fs::create_directories(patterns() / "cache" / "_cache");
    write_meta("gone", "chart.pdf");
    // The error expected for this record gives column 14, where 1.0 ends: one brace, nine
    // characters of "version" with its quotes, a colon and three for the number.
    spit(patterns() / "float" / "meta.json", R"({"version":1.0,"id":"f","title":"t","filename":"a.pdf",)"
                                             R"("file_type":"pdf","created_at":"c"})");
    struct Case { std::string id; std::string error; };
    const Case cases[] = {
        {"", "Not found: "},
        {"..", "Not found: .."},
        {"a/b", "Not found: a/b"},
        {"C:x", "Not found: C:x"},
        {"outside", "Not found: ../../secret.txt"},
        {"backslash", "Not found: a\\b.jpg"},
        {"own-record", "Not found: meta.json"},
        {"cache", "Not found: _cache"},
        {"missing", "IO error: No such file or directory (os error 2)"},
        {"float", "JSON error: invalid type: floating point `1.0`, expected i32 at line 1 column 14"},
    };
    // Taken after the whole setup, so that it holds the records written above and shows only what
    // the calls change.
    const auto before = pattern_tree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Left without its closing brace, because the two calls below end the arguments
        // differently.
        const std::string args = R"({"patternId":)" + json_text(c.id);
        EXPECT_EQ(error_of(call("get_pattern_asset_uri", args + "}")), c.error);
        EXPECT_EQ(error_of(call("render_pdf_page", args + R"(,"page":0,"scale":1})")), c.error);
    }
    // The first four rows are the ones whose id itself is refused, and they have to stay first.
    // The others have well-formed ids, and their errors come from the record or from its absence.
    for (const auto& c : std::span(cases, 4))
        EXPECT_EQ(error_of(call("delete_pattern", R"({"patternId":)" + json_text(c.id) + "}")), c.error);
    // Nothing was created or removed, not even a cache folder for a refused file name.
    EXPECT_EQ(pattern_tree(), before);
    EXPECT_EQ(error_of(call("get_pattern_asset_uri", R"({"patternId":"gone"})")),
              "IO error: No such file or directory (os error 2)");
}

TEST_F(PatternCommands, APatternStaysWhileAnyProjectListsIt) {
    auto shared = import_pattern_data(ctx, "Cables", "cables.pdf", bytes_of(kPdf)).wait();
    ASSERT_TRUE(shared);
    auto hat = create_project(ctx, "Hat");
    auto scarf = create_project(ctx, "Scarf");
    ASSERT_TRUE(hat && scarf);
    // Works on a copy of the project and replaces its whole pattern list. Passing an empty list
    // therefore drops every pattern, and the project held by the test stays as it was created.
    auto listing = [&](Project p, std::vector<std::string> ids) {
        p.pattern_ids = std::move(ids);
        ASSERT_TRUE(update_project(ctx, p));
    };
    listing(*hat, {"other", shared->id});
    listing(*scarf, {shared->id});
    // An annotation on the pattern's first page, kept under the project and not under the pattern,
    // to be looked for after the removal.
    spit(root() / "projects" / hat->id / "annotations" / (shared->id + "-p0.json"), "{}");
    const fs::path folder = patterns() / shared->id;

    // The answer is null whether the pattern was removed or kept, so only the folder tells which
    // happened.
    EXPECT_EQ(call("delete_pattern", R"({"patternId":")" + shared->id + "\"}").json, "null");
    EXPECT_TRUE(fs::exists(folder / "cables.pdf"));
    listing(*hat, {"other"});
    EXPECT_EQ(call("delete_pattern", R"({"patternId":")" + shared->id + "\"}").json, "null");
    EXPECT_TRUE(fs::exists(folder / "cables.pdf"));
    // No project lists the pattern any more; what keeps it through the next loop is the unreadable
    // record alone.
    listing(*scarf, {});
    // A project.json that does not read (damaged, or of another version's
    // form) may list it: the pattern stays, and the answer names the project.
    const fs::path hat_record = root() / "projects" / hat->id / "project.json";
    // Saved so that the record can be put back after the loop; while it does not read, the pattern
    // cannot be removed.
    const std::string hat_text = slurp(hat_record);
    const std::string named = "projects/" + hat->id + "/project.json: ";
    for (const char* unreadable : {"{\"version\": \"1\"}", "{", ""}) {
        spit(hat_record, unreadable);
        const std::string error = error_of(call("delete_pattern", R"({"patternId":")" + shared->id + "\"}"));
        // Only the start is compared, since the parser's own words for each kind of damage follow
        // the project's path.
        EXPECT_TRUE(error.starts_with("JSON error: " + named)) << error;
        EXPECT_TRUE(fs::exists(folder / "cables.pdf")) << unreadable;
    }
    spit(hat_record, hat_text);
    // Folders of projects/ without a project.json are no projects: a NAS's
    // @eaDir, a sync service's hidden versions, an import cut short.
    spit(root() / "projects" / "@eaDir" / "SYNOINDEX_MEDIA_INFO", "nas");
    spit(root() / "projects" / ".stversions" / "old" / "project.json~20240101", "{");
    spit(root() / "projects" / "half-imported" / "counters.json", "{}");
    spit(root() / "projects" / "loose-file.txt", "not a project folder");
    // None of the entries just added may count as an unreadable project, or this removal would be
    // refused like those in the loop.
    EXPECT_EQ(call("delete_pattern", R"({"patternId":")" + shared->id + "\"}").json, "null");
    EXPECT_FALSE(fs::exists(folder));
    // Annotations belong to the project and stay.
    EXPECT_TRUE(fs::exists(root() / "projects" / hat->id / "annotations" / (shared->id + "-p0.json")));
    // Removing a pattern that does not exist is no error.
    EXPECT_EQ(call("delete_pattern", R"({"patternId":"never-there"})").json, "null");
}

// A new pattern's folder is built under a name of the program's own form and
// put in place whole: a failed import leaves no folder, and what a killed
// one left is taken away by the next import once stale; a young one, and a
// folder of any other form, stay.
TEST_F(PatternCommands, AnImportCutShortLeavesNoFolderBehind) {
    // The store is made to fail once for the record and once for the pattern file, so the result
    // does not hang on which of them is written first.
    for (const char* failing : {"meta.json", "chart.pdf"}) {
        SCOPED_TRACE(failing);
        state.replace(root(), given(std::make_shared<FailingStorage>(failing)));
        auto failed = import_pattern_data(ctx, "t", "chart.pdf", bytes_of(kPdf)).wait();
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text(), "IO error: No space left on device (os error 28)");
        // Not even an empty folder or a temporary may be left.
        EXPECT_EQ(pattern_tree(), std::vector<fs::path>{});
    }
    // Back to a disk that works; the next import must succeed in order to clear what is stale.
    state.replace(root());
    // The name is an id, a dot, sixteen hex digits and .tmp: the form under which a new pattern's
    // folder is built.
    const fs::path killed = patterns() / "9f0c3a52-5d2b-4c1e-8f6a-0123456789ab.0123456789abcdef.tmp";
    const fs::path young = patterns() / "0d6e1b27-1111-4c1e-8f6a-0123456789ab.fedcba9876543210.tmp";
    spit(killed / "chart.pdf", "half a chart");
    spit(young / "chart.pdf", "being written");
    spit(patterns() / "mine.tmp" / "x.pdf", "a person's");
    spit(patterns() / "other.0123456789abcdef.tmp", "a file, not a folder being built");
    using namespace std::chrono_literals;
    // Ages are set against the test's clock, and after the files are written, because writing into
    // a folder renews its time. 61 and 59 minutes stand on either side of the limit; "mine.tmp" is
    // far older, and only its form keeps it.
    make_older(killed, clock.now(), 61min);
    make_older(young, clock.now(), 59min);
    make_older(patterns() / "mine.tmp", clock.now(), 600min);
    auto imported = import_pattern_data(ctx, "t", "chart.pdf", bytes_of(kPdf)).wait();
    ASSERT_TRUE(imported) << imported.error().text();
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_EQ(slurp(young / "chart.pdf"), "being written");
    EXPECT_EQ(slurp(patterns() / "mine.tmp" / "x.pdf"), "a person's");
    EXPECT_TRUE(fs::exists(patterns() / "other.0123456789abcdef.tmp"));
    // The complete tree is compared, so that anything else removed or left over by the import
    // would show too.
    std::vector<fs::path> expected = {young, young / "chart.pdf", patterns() / "mine.tmp",
                                      patterns() / "mine.tmp" / "x.pdf", patterns() / "other.0123456789abcdef.tmp",
                                      patterns() / imported->id, patterns() / imported->id / "chart.pdf",
                                      patterns() / imported->id / "meta.json"};
    std::ranges::sort(expected);
    EXPECT_EQ(pattern_tree(), expected);
}

// The decoded page: width, height and packed RGB.
struct Decoded {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        // Rows lie one after the other without padding, three bytes to a pixel: at width 816, the
        // pixel (144, 144) starts at (144 * 816 + 144) * 3 = 352944. The position is not checked,
        // so the caller must know the size first.
        const std::size_t k = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[k], rgb[k + 1], rgb[k + 2]};
    }
};

// Unpacks a JPEG with the picture library. The header is read first because it gives the size of
// the buffer; if it does not read, the pixels stay empty.
Decoded decode(const std::string& jpeg) {
    Decoded d;
    tjhandle tj = tjInitDecompress();
    int sub = 0, space = 0;
    auto* src = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(tj, src, jpeg.size(), &d.width, &d.height, &sub, &space) == 0) {
        d.rgb.resize(static_cast<std::size_t>(d.width) * d.height * 3);
        // A pitch of 0 means tightly packed rows, which is what at() counts on.
        tjDecompress2(tj, src, jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0);
    }
    tjDestroy(tj);
    return d;
}

// JPEG is lossy, so colours come back slightly off. Each channel may differ by up to 12: a pure
// green read as (5, 250, 8) passes, while one channel off by 13 fails.
bool near(std::array<int, 3> got, std::array<int, 3> want) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want[k]) > 12) return false;
    return true;
}

TEST_F(PatternCommands, PdfPagesAreRenderedIntoThePatternsCache) {
    TempDir src;
    write_letter_pages(src / "chart.pdf");
    auto chart = import_pattern_data(ctx, "Chart", "chart.pdf", bytes_of(slurp(src / "chart.pdf"))).wait();
    auto photo = import_pattern_data(ctx, "Photo", "photo", bytes_of(kPng)).wait();
    ASSERT_TRUE(chart && photo);
    // The opening of the arguments, left unfinished for each call to add its page and scale.
    const std::string at = R"({"patternId":")" + chart->id + "\",";
    const fs::path cache = patterns() / chart->id / "_cache";

    const Answer page = call("render_pdf_page", at + R"("page":1,"scale":1})");
    ASSERT_TRUE(page.ok) << page.json;
    // The cached file is named after page 1 and scale bucket 10, ten times the scale of 1. The
    // answer must carry the bytes of that file.
    EXPECT_EQ(page.json, json_text(data_url("image/jpeg", slurp(cache / "p1-s10.jpg"))));
    const Decoded shown = decode(slurp(cache / "p1-s10.jpg"));
    // A letter page of 612 by 792 points at 96 pixels to the inch: 612 * 96 / 72 = 816 and 792 *
    // 96 / 72 = 1056. Stopping here on another size keeps the pixel reads below within the
    // picture.
    ASSERT_EQ(shown.width, 816);
    ASSERT_EQ(shown.height, 1056);
    EXPECT_TRUE(near(shown.at(144, 144), {0, 255, 0}));  // the second page's green square
    EXPECT_TRUE(near(shown.at(8, 8), {255, 255, 255}));  // the transparent page on white
    // Eight pixels in from the right and bottom edges, as the check before it is from the left and
    // top: the white reaches the whole page.
    EXPECT_TRUE(near(shown.at(808, 1048), {255, 255, 255}));
    // 1.09 times ten is 10.9, and the bucket is cut down, not rounded up to 11, so the answer is
    // the same picture.
    EXPECT_EQ(call("render_pdf_page", at + R"("page":1,"scale":1.09})").json, page.json);  // bucket 10 again

    struct Case { std::string args; std::string error; };
    // Pages count from 0, so 3 is the first one past the end of this three-page file. A page or
    // scale of the wrong type is refused with the argument's name; the other cases are refused by
    // the drawing.
    const Case cases[] = {
        {at + R"("page":3,"scale":1})", "Not found: page 3: page out of range"},
        {at + R"("page":0,"scale":0})", "Not found: render: the scale must be a finite number above 0"},
        {R"({"patternId":")" + photo->id + R"(","page":0,"scale":1})", "Not found: pdf: not a PDF file or damaged"},
        {at + R"("page":-1,"scale":1})",
         "invalid args `page` for command `render_pdf_page`: invalid value: integer `-1`, expected u32"},
        {at + R"("page":0,"scale":"1"})",
         "invalid args `scale` for command `render_pdf_page`: invalid type: string \"1\", expected f32"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(call("render_pdf_page", c.args)), c.error) << c.args;
    // The cache folder must exist, as is_empty throws otherwise, but a page that could not be
    // drawn leaves no file in it.
    EXPECT_TRUE(fs::is_empty(patterns() / photo->id / "_cache"));
}

}  // namespace
}  // namespace tf::test
