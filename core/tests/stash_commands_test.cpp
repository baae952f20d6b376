// The stash commands on a real workspace folder: yarns, their photos and
// the containers, and what each leaves on disk when it fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <regex>

#include "base64.hpp"
#include "commands/stash.hpp"
#include "image/vips_runtime.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kNoFile = "IO error: No such file or directory (os error 2)";

// A picture of width x height made with libvips, in the format the suffix
// names (".png", ".jpg"), its left half red and its right half green.
Bytes picture(int width, int height, const char* suffix = ".png") {
    // These helpers use EXPECT rather than ASSERT, because ASSERT returns without a value and so
    // does not compile in a function that returns one.
    EXPECT_TRUE(image::ensure_vips());
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t k = 0; k < rgb.size(); k += 3) {
        // k / 3 is the pixel's index and its remainder by the width is the column. At width 40,
        // columns 0 to 19 are red and 20 to 39 green; at width 1 the half is 0, so the one pixel
        // is green.
        const bool left = static_cast<int>(k / 3 % static_cast<std::size_t>(width)) < width / 2;
        rgb[k] = left ? 220 : 30;
        rgb[k + 1] = left ? 30 : 170;
        rgb[k + 2] = 40;
    }
    // libvips takes a copy, so the image does not depend on rgb staying alive.
    image::ImagePtr img(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR));
    void* buf = nullptr;
    std::size_t len = 0;
    // libvips allocates the buffer and hands it over. The nullptr ends its variable list of
    // options and must stay last.
    EXPECT_EQ(vips_image_write_to_buffer(img.get(), suffix, &buf, &len, nullptr), 0) << vips_error_buffer();
    Bytes out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
    // The buffer comes from GLib's allocator, so it goes back through g_free once the bytes have
    // been copied out.
    g_free(buf);
    return out;
}

// The width and height of a stored JPEG.
std::pair<int, int> jpeg_size(const std::string& bytes) {
    image::ImagePtr img(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
    EXPECT_TRUE(img) << vips_error_buffer();
    // The check on the first three bytes is needed because libvips picks a loader from the content
    // and would open a PNG here just as well.
    EXPECT_TRUE(bytes.starts_with("\xff\xd8\xff"));
    return img ? std::pair{img->Xsize, img->Ysize} : std::pair{0, 0};
}

std::string json_bytes(const Bytes& bytes) {
    std::string s = "[";
    for (std::uint8_t b : bytes) s += std::to_string(b) + ",";
    // Each number leaves a comma behind it, so the last one is removed. For no bytes the text is
    // just the bracket, which must stay: the result is [].
    if (s.size() > 1) s.pop_back();
    return s + "]";
}

// Quotes and escapes through the program's own JSON writer, so ids with a backslash, such as a\b,
// arrive as they were meant.
std::string json_text(std::string_view s) {
    std::string out;
    json::Writer(out).string(s);
    return out;
}

// Fails one storage operation on paths whose file name is `name`.
class BrokenStorage final : public DiskStorage {
public:
    enum class Op { RemoveFile, RemoveDirAll, WriteAtomic };
    // err is an errno value. It becomes the error the command reports, so EACCES reads as
    // "Permission denied (os error 13)".
    BrokenStorage(Op op, std::string name, int err) : op_(op), name_(std::move(name)), err_(err) {}
    Status remove_file(const Path& p) const override {
        return broken(Op::RemoveFile, p) ? failure() : DiskStorage::remove_file(p);
    }
    Status remove_dir_all(const Path& p) const override {
        return broken(Op::RemoveDirAll, p) ? failure() : DiskStorage::remove_dir_all(p);
    }
    Status write_atomic(const Path& p, std::string_view bytes) const override {
        return broken(Op::WriteAtomic, p) ? failure() : DiskStorage::write_atomic(p, bytes);
    }

private:
    // Both the operation and the last path component must match. All other calls go to the real
    // disk, so a test can break one step of a command and see what the steps around it did.
    bool broken(Op op, const Path& p) const { return op == op_ && p.filename() == name_; }
    Status failure() const { return fail(AppError::io_errno(err_)); }
    Op op_;
    std::string name_;
    int err_;
};

// Paths and calls shared by the tests. A yarn is stash/<id>.json, its photo is
// stash/<id>/photo.jpg, and the containers share the folder as containers.json, which is why that
// name cannot serve as a yarn id.
class StashCommands : public WorkspaceFixture {
protected:
    fs::path stash() const { return root() / "stash"; }
    fs::path yarn_file(const std::string& id) const { return stash() / (id + ".json"); }
    fs::path photo_file(const std::string& id) const { return stash() / id / "photo.jpg"; }

    // The answer's value, or its error text.
    static std::string text_of(const Answer& a) { return a.ok ? a.json : json::parse(a.json)->as_string(); }

    // Runs a command by name with JSON arguments, as a caller outside would. Success gives the raw
    // JSON answer, so a command without a value gives null; failure gives the error text with its
    // JSON quoting removed.
    std::string ask(std::string_view name, std::string args = "{}") { return text_of(call(name, std::move(args))); }

    // brand is pasted into the JSON unescaped, so it must hold no quotes or backslashes. The new
    // yarn is linked to p1, which later tests count on.
    std::string create(const std::string& brand = "Drops") {
        const Answer a = call("create_stash_yarn", R"({"yarn":{"brand":")" + brand +
                                                       R"(","name":"Alpaca","colorway":"Rust","fiber":"alpaca",)"
                                                       R"("weight":"dk","project_ids":["p1"],"notes":"","used_up":false}})");
        EXPECT_TRUE(a.ok) << a.json;
        return rec::from_text<StashYarn>(a.json)->id;
    }

    // A file that does not read fails the test and gives an empty record, so the checks after it
    // can still run.
    StashYarnFile stored(const std::string& id) const {
        auto y = rec::from_text<StashYarnFile>(slurp(yarn_file(id)));
        EXPECT_TRUE(y) << y.error().text();
        return y ? *y : StashYarnFile{};
    }

    // Sends the picture inside the arguments, as an array of byte values, and so goes round the
    // file dialog.
    std::string store_photo(const std::string& id, const Bytes& bytes) {
        return ask("import_stash_photo_data", R"({"yarnId":)" + json_text(id) + R"(,"data":)" + json_bytes(bytes) + "}");
    }

    static std::string yarn_arg(const std::string& id) { return R"({"yarnId":)" + json_text(id) + "}"; }
};

TEST_F(StashCommands, YarnIsCreatedReadUpdatedAndDeleted) {
    EXPECT_FALSE(fs::exists(stash()));
    // The caller sends an id, a photo flag and a creation time of its own. The answer below must
    // show none of them: the id is new, has_photo is false and both times come from the clock.
    const Answer made = call("create_stash_yarn",
                             R"({"yarn":{"id":"mine","has_photo":true,"created_at":"x","brand":"Drops","name":"Alpaca",)"
                             R"("colorway":"","fiber":"alpaca","weight":"dk","owned_weight_g":150,"project_ids":["p1","p1"],)"
                             R"("notes":"soft","used_up":false}})");
    ASSERT_TRUE(made.ok) << made.json;
    // The pattern asks for a version 4 UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b. The first capture is the id, the second the rest of the answer.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(made.json, m,
                                 std::regex(R"re(\{"id":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})",(.*)\})re")))
        << made.json;
    const std::string id = m[1];
    // The weight sent as 150 comes back as 150.0 because the field is a floating point number, and
    // the repeated project id is kept.
    EXPECT_EQ(m[2].str(),
              R"("brand":"Drops","name":"Alpaca","colorway":"","color_hex":null,"fiber":"alpaca","weight":"dk",)"
              R"("skein_weight_g":null,"skein_length_m":null,"owned_weight_g":150.0,"owned_length_m":null,)"
              R"("container_id":null,"project_ids":["p1","p1"],"notes":"soft","has_photo":false,"used_up":false,)"
              R"("created_at":"2024-05-01T10:00:00+00:00","updated_at":"2024-05-01T10:00:00+00:00")");
    const std::string file = slurp(yarn_file(id));
    // The file starts with a version, which the answer to the caller leaves out.
    EXPECT_THAT(file, StartsWith("{\n  \"version\": 1,\n  \"id\": \"" + id + "\",\n"));
    EXPECT_EQ(file.back(), '}');
    EXPECT_EQ(ask("get_stash_yarn", yarn_arg(id)), made.json);
    EXPECT_NE(create(), id);

    // stored as sent but for the time; version and legacy link ignored
    clock.set("2024-06-02T08:30:00.500+00:00");
    std::string changed = made.json;
    // 14 is the length of "notes":"soft" with its quotes, so just that member is replaced.
    changed.replace(changed.find(R"("notes":"soft")"), 14, R"("notes":"hard")");
    // Position 1 is right behind the opening brace. The text now carries a version and an old
    // project_id, which the update has to pass over: the stored version stays 1 and "old" does not
    // join project_ids.
    changed.insert(1, R"("version":3,"project_id":"old",)");
    EXPECT_EQ(ask("update_stash_yarn", R"({"yarn":)" + changed + "}"), "null");
    const StashYarnFile after = stored(id);
    EXPECT_EQ(after.version, 1u);
    EXPECT_EQ(after.notes, "hard");
    EXPECT_EQ(after.created_at, "2024-05-01T10:00:00+00:00");
    EXPECT_EQ(after.updated_at, "2024-06-02T08:30:00.500+00:00");
    EXPECT_EQ(after.project_ids, (std::vector<std::string>{"p1", "p1"}));

    // an update of a yarn without file writes it
    std::string other = changed;
    // The first match is the id member, as the yarn's text holds its id nowhere else.
    other.replace(other.find(id), id.size(), "fresh");
    EXPECT_EQ(ask("update_stash_yarn", R"({"yarn":)" + other + "}"), "null");
    EXPECT_EQ(stored("fresh").id, "fresh");

    // Gives the yarn a photo folder, so that the delete below has both a file and a folder to
    // remove.
    ASSERT_EQ(store_photo(id, picture(40, 30)), "null");
    EXPECT_EQ(ask("delete_stash_yarn", yarn_arg(id)), "null");
    EXPECT_FALSE(fs::exists(yarn_file(id)));
    EXPECT_FALSE(fs::exists(stash() / id));
    EXPECT_EQ(ask("get_stash_yarn", yarn_arg(id)), kNoFile);
    // Deleting a yarn that is already gone succeeds, so a repeated request does no harm.
    EXPECT_EQ(ask("delete_stash_yarn", yarn_arg(id)), "null");
}

TEST_F(StashCommands, RefusedYarnArgumentsWriteNothing) {
    // Leaves out used_up and project_ids, so each call can lack exactly one of them.
    const std::string fields = R"("brand":"","name":"","colorway":"","fiber":"","weight":"","notes":"")";
    EXPECT_EQ(ask("create_stash_yarn", R"({"yarn":{)" + fields + R"(,"project_ids":[]}})"),
              "invalid args `yarn` for command `create_stash_yarn`: missing field `used_up`");
    EXPECT_EQ(ask("create_stash_yarn", R"({"yarn":{)" + fields + R"(,"used_up":true}})"),
              "invalid args `yarn` for command `create_stash_yarn`: missing field `project_ids`");
    EXPECT_EQ(ask("update_stash_yarn",
                  R"({"yarn":{"id":"y",)" + fields + R"(,"project_ids":[],"has_photo":false,"created_at":"","updated_at":""}})"),
              "invalid args `yarn` for command `update_stash_yarn`: missing field `used_up`");
    // The arguments are refused before the command does any work: not even the stash folder is
    // made.
    EXPECT_FALSE(fs::exists(stash()));
}

TEST_F(StashCommands, ListHoldsTheReadableYarnFilesNewestFirst) {
    // A missing stash folder and an empty one both give the empty list.
    EXPECT_EQ(ask("list_stash"), "[]");
    fs::create_directories(stash());
    EXPECT_EQ(ask("list_stash"), "[]");

    // Builds a stored file with neither used_up nor, unless links adds it, project_ids. Files may
    // lack these, while the commands insist on both; used_up then reads as false.
    auto yarn = [](const std::string& id, const std::string& updated, const std::string& links) {
        return R"({"version":2,"id":")" + id + R"(","brand":"","name":"","colorway":"","fiber":"","weight":"",)" +
               R"("notes":"","has_photo":false,"created_at":"c","updated_at":")" + updated + "\"" + links + "}";
    };
    spit(yarn_file("older"), yarn("older", "2024-01-01T00:00:00+00:00", ""));
    spit(yarn_file("whole"), yarn("whole", "2024-02-01T00:00:00+00:00", R"(,"project_id":"p","project_ids":["q"])"));
    spit(yarn_file("half"), yarn("half", "2024-02-01T00:00:00.500+00:00", ""));
    // The file name and the id inside differ. The list shows the id from the record, b, while
    // reading by id goes by the file name, a.
    spit(yarn_file("a"), yarn("b", "2024-01-15T00:00:00+00:00", ""));
    // A file named just .json still counts as a yarn file, with an empty name before the suffix.
    spit(stash() / ".json", yarn("dot", "2023-01-01T00:00:00+00:00", ""));
    // not yarn files, or not readable ones
    for (const char* name : {"containers.json", "notes.txt", "A.JSON", "older.tmp"})
        spit(stash() / name, yarn(name, "2030-01-01T00:00:00+00:00", ""));
    // A folder with a fitting name must not stop the listing.
    fs::create_directories(stash() / "x.json");
    // The first bad file is cut off in the middle and the second holds a byte that is not UTF-8.
    // The list passes over both; asking for either by name reports why it does not read.
    spit(yarn_file("bad"), "{\"version\":1,");
    spit(yarn_file("latin1"), "{\"brand\":\"caf\xe9\"}");

    const std::string list = ask("list_stash");
    std::vector<std::string> ids;
    // Matches an id that opens an object, which is how each list entry starts, so the loop
    // collects the ids in list order.
    const std::regex id_key(R"re(\{"id":"([^"]*)")re");
    for (std::sregex_iterator it(list.begin(), list.end(), id_key), end; it != end; ++it)
        ids.push_back((*it)[1]);
    // ".500" comes before the same second without a fraction: the texts are
    // compared as bytes, and "." is greater than "+"
    EXPECT_EQ(ids, (std::vector<std::string>{"half", "whole", "b", "older", "dot"})) << list;
    // An entry is shorter than the full yarn: notes, skein sizes and created_at are left out. The
    // old single link p is added behind the list's q.
    EXPECT_THAT(list, HasSubstr(R"({"id":"whole","brand":"","name":"","colorway":"","color_hex":null,"fiber":"",)"
                                R"("weight":"","owned_weight_g":null,"owned_length_m":null,"container_id":null,)"
                                R"("project_ids":["q","p"],"has_photo":false,"used_up":false,)"
                                R"("updated_at":"2024-02-01T00:00:00+00:00"})"));

    EXPECT_THAT(ask("get_stash_yarn", yarn_arg("bad")), StartsWith("JSON error: EOF while parsing"));
    EXPECT_EQ(ask("get_stash_yarn", yarn_arg("latin1")), "IO error: stream did not contain valid UTF-8");
    EXPECT_THAT(ask("get_stash_yarn", yarn_arg("a")), StartsWith(R"({"id":"b",)"));
    EXPECT_THAT(ask("get_stash_yarn", yarn_arg("whole")), HasSubstr(R"("project_ids":["q","p"])"));
    // The links are merged while reading. Neither listing nor getting the yarn writes the merged
    // form back.
    EXPECT_EQ(slurp(yarn_file("whole")), yarn("whole", "2024-02-01T00:00:00+00:00", R"(,"project_id":"p","project_ids":["q"])"));
}

TEST_F(StashCommands, YarnIdsThatAreNoPlainFileNameOrNameTheContainersFileAreRefused) {
    const std::string containers = R"({"version":1,"containers":[],"updated_at":"t"})";
    spit(stash() / "containers.json", containers);
    // This is the file that ../x would reach from the stash folder, so it shows whether an id can
    // lead outside.
    spit(root() / "x.json", "{}");
    const std::string yarn_fields =
        R"(,"brand":"","name":"","colorway":"","fiber":"","weight":"","project_ids":[],"notes":"",)"
        R"("has_photo":false,"used_up":false,"created_at":"","updated_at":""})";
    for (const std::string id : {"containers", "", ".", "..", "../x", "a\\b", "c:d"}) {
        SCOPED_TRACE(id);
        // The refusal repeats the id as it was sent, so for the empty id the text ends after the
        // space.
        const std::string refused = "Not found: " + id;
        EXPECT_EQ(ask("get_stash_yarn", yarn_arg(id)), refused);
        EXPECT_EQ(ask("update_stash_yarn", R"({"yarn":{"id":)" + json_text(id) + yarn_fields + "}"), refused);
        EXPECT_EQ(ask("delete_stash_yarn", yarn_arg(id)), refused);
        // The picture itself is good, which leaves the id as the one reason to refuse.
        EXPECT_EQ(store_photo(id, picture(8, 8)), refused);
        EXPECT_EQ(ask("get_stash_photo_uri", yarn_arg(id)), refused);
        EXPECT_EQ(ask("delete_stash_photo", yarn_arg(id)), refused);
    }
    EXPECT_EQ(slurp(stash() / "containers.json"), containers);
    EXPECT_EQ(slurp(root() / "x.json"), "{}");
    // containers.json is still the single entry, so no refused call left a file or a photo folder
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(stash()), fs::directory_iterator{}), 1);
}

TEST_F(StashCommands, PhotoIsStoredSquareAndMarksTheRecordInPlace) {
    const std::string id = create();
    // an older file, of another version, with the legacy link
    StashYarnFile old = stored(id);
    // Version 7 differs from the 1 that create gives, so it shows whether marking the photo edits
    // the stored record or builds a new one.
    old.version = 7;
    old.project_id = "legacy";
    std::string text = rec::to_pretty(old);
    // The pretty text ends in a newline and a brace, so two characters from the end is right
    // behind the last member. The link is put in as text because the record's writer does not give
    // it.
    text.insert(text.size() - 2, ",\n  \"project_id\": \"legacy\"");
    spit(yarn_file(id), text);

    clock.set("2024-05-02T09:00:00+00:00");
    // a JPEG sent as if it were a PNG: the content decides
    ASSERT_EQ(store_photo(id, picture(1000, 600, ".jpg")), "null");
    const std::string photo = slurp(photo_file(id));
    // The shorter side sets the square: 1000x600 becomes 600x600. The 3000x2000 picture below has
    // a shorter side of 2000 and comes down to 800, so large pictures shrink and small ones are
    // not enlarged.
    EXPECT_EQ(jpeg_size(photo), std::pair(600, 600));
    // One entry in the folder means that no temporary file stayed beside the photo.
    EXPECT_EQ(std::distance(fs::directory_iterator(stash() / id), fs::directory_iterator{}), 1);
    StashYarnFile marked = stored(id);
    EXPECT_TRUE(marked.has_photo);
    EXPECT_EQ(marked.updated_at, "2024-05-02T09:00:00+00:00");
    // Unlike an update, which stores version 1, marking the photo keeps the version. It does
    // rewrite the file, so the old link moves into project_ids and its own member is gone.
    EXPECT_EQ(marked.version, 7u);
    EXPECT_EQ(marked.project_ids, (std::vector<std::string>{"p1", "legacy"}));
    EXPECT_THAT(slurp(yarn_file(id)), Not(HasSubstr("\"project_id\"")));
    // The answer is a data URL with the stored bytes, so the caller needs no access to the file.
    EXPECT_EQ(ask("get_stash_photo_uri", yarn_arg(id)), json_text(data_url("image/jpeg", photo)));

    // a second photo replaces the first
    clock.set("2024-05-03T09:00:00+00:00");
    ASSERT_EQ(store_photo(id, picture(3000, 2000)), "null");
    EXPECT_EQ(jpeg_size(slurp(photo_file(id))), std::pair(800, 800));
    EXPECT_EQ(stored(id).updated_at, "2024-05-03T09:00:00+00:00");

    // removed: the folder goes, the record says so
    clock.set("2024-05-04T09:00:00+00:00");
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg(id)), "null");
    EXPECT_FALSE(fs::exists(stash() / id));
    EXPECT_FALSE(stored(id).has_photo);
    // With the folder gone, asking for the photo gives the plain missing-file error and no empty
    // picture.
    EXPECT_EQ(ask("get_stash_photo_uri", yarn_arg(id)), kNoFile);
    // again, without a folder: still marked and stamped
    clock.set("2024-05-05T09:00:00+00:00");
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg(id)), "null");
    EXPECT_EQ(stored(id).updated_at, "2024-05-05T09:00:00+00:00");
    EXPECT_EQ(stored(id).version, 7u);

    // the photo file answers whatever the record says
    spit(photo_file(id), photo);
    EXPECT_EQ(ask("get_stash_photo_uri", yarn_arg(id)), json_text(data_url("image/jpeg", photo)));
    // an id without a yarn file: its folder goes, nothing else happens
    spit(photo_file("loose"), photo);
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg("loose")), "null");
    EXPECT_FALSE(fs::exists(stash() / "loose"));
    EXPECT_FALSE(fs::exists(yarn_file("loose")));
}

TEST_F(StashCommands, PicturesThatDoNotReadTouchNothing) {
    const std::string id = create();
    const std::string before = slurp(yarn_file(id));
    Bytes random(2048);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 gen(5);
    for (auto& b : random) b = static_cast<std::uint8_t>(gen());
    // a real PNG whose header then claims 100000 x 100000 RGB pixels
    Bytes huge = picture(1, 1);
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, highest byte first.
    // 100000 is 0x000186A0, so each gets 00 01 86 A0.
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) huge[16 + 4 * k + b] = static_cast<std::uint8_t>(100000u >> (24 - 8 * b));
    // The header chunk ends in a CRC-32 over its type and data, bytes 12 to 28. It is worked out
    // again here, since with the old sum a decoder could refuse the file as damaged before its
    // size is looked at.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= huge[i];
        // The mask is all ones when the lowest bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The sum is stored right behind the data, at bytes 29 to 32, highest byte first.
    for (int b = 0; b < 4; ++b) huge[29 + b] = static_cast<std::uint8_t>(crc >> (24 - 8 * b));

    const std::pair<const char*, Bytes> cases[] = {
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 1, 0, ';'}},
        {"empty", {}},
        {"random bytes", random},
        {"PNG claiming 100000x100000", huge},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THAT(store_photo(id, bytes), StartsWith("IO error: "));
        // The picture is judged before anything is written, so a refused one leaves no folder and
        // an unchanged record.
        EXPECT_FALSE(fs::exists(stash() / id));
        EXPECT_EQ(slurp(yarn_file(id)), before);
    }
    // 100000 x 100000 pixels of 3 bytes are 30,000,000,000 bytes, or about 28610.2 MiB, which the
    // message shows as 28611.
    EXPECT_EQ(store_photo(id, huge), "IO error: the picture is 100000x100000 pixels and would need 28611 MiB "
                                     "decoded, more than the 512 MiB allowed");

    // a photo for a yarn without a file stays behind, and the answer says why
    EXPECT_EQ(store_photo("nobody", picture(20, 20)), kNoFile);
    EXPECT_TRUE(fs::exists(photo_file("nobody")));
    EXPECT_FALSE(fs::exists(yarn_file("nobody")));
}

// Answers the open dialog with a chosen file and keeps the filters it was shown.
class RecordingDialogs final : public DialogService {
public:
    explicit RecordingDialogs(fs::path answer) : answer_(std::move(answer)) {}
    DialogAnswer pick_folder() override { return {}; }
    DialogAnswer pick_file(const std::vector<FileFilter>& filters) override {
        // Kept in a public member, so the test can look at the filters after the command is done.
        shown = filters;
        return {DialogAnswer::Kind::Picked, answer_, {}};
    }
    DialogAnswer save_file(const std::vector<FileFilter>&, const std::string&) override { return {}; }
    std::vector<FileFilter> shown;

private:
    fs::path answer_;
};

TEST_F(StashCommands, ImportAsksForAnImageFileAndReadsItOnlyThen) {
    const std::string id = create();
    // The name says PNG and the content is JPEG: the import has to go by the bytes.
    const fs::path picked = dir / "outside" / "photo.png";
    const Bytes jpeg = picture(500, 700, ".jpg");
    spit(picked, std::string(jpeg.begin(), jpeg.end()));

    // Held by a shared pointer so that the test can still read what was shown while the scripted
    // dialogs use the same object.
    auto recording = std::make_shared<RecordingDialogs>(picked);
    ScriptedDialogs asked(recording);
    CommandContext asking{state, asked, clock};
    // The import hands back a result to wait for. Waiting here makes sure that the photo is stored
    // before the checks look at the disk.
    ASSERT_TRUE(import_stash_photo(asking, id).wait());
    ASSERT_EQ(recording->shown.size(), 1u);
    EXPECT_EQ(recording->shown[0].name, "Image");
    EXPECT_EQ(recording->shown[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png"}));
    EXPECT_EQ(jpeg_size(slurp(photo_file(id))), std::pair(500, 500));
    EXPECT_TRUE(stored(id).has_photo);

    const std::string args = yarn_arg(id);
    dialogs.dismiss();
    EXPECT_EQ(ask("import_stash_photo", args), "Not found: No file selected");
    // The location given here does not appear in the answer, which is one fixed text for any...
    // picked place without a local path.
    dialogs.not_local("the chosen location is not a local path: sftp://host/skein.png");
    EXPECT_EQ(ask("import_stash_photo", args), "IO error: URL is not a valid path");
    dialogs.pick(dir / "outside" / "gone.png");
    EXPECT_EQ(ask("import_stash_photo", args), kNoFile);

    // without a workspace the picture is still asked for and read first
    AppState no_workspace;
    CommandContext unset{no_workspace, dialogs, clock};
    dialogs.pick(picked);
    auto refused = import_stash_photo(unset, id).wait();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Workspace not configured");
    dialogs.pick(dir / "outside" / "gone.png");
    // The picked file is gone and there is no workspace either. The file error wins, which shows
    // that the picture is read before the workspace is looked up.
    EXPECT_EQ(import_stash_photo(unset, id).wait().error().text(), kNoFile);
}

// The program's peak resident memory, in KiB.
long peak_resident_kib() {
    // The kernel keeps this high-water mark for the process. It does not drop when memory is
    // freed, so the difference between two readings shows how far the peak rose in between.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    // Given when the status text has no such line.
    return -1;
}

TEST_F(StashCommands, APickedPictureGoesToTheDecoderUnreadAndAHugeOneIsRefusedFromItsSize) {
    const std::string id = create();
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    // A JPEG's first bytes and 2 GiB of nothing: no disk, and no time to read.
    const fs::path huge = outside / "huge.jpg";
    // The first bytes mark the file as a JPEG, so it is the size that gets it refused and not an
    // unknown format.
    spit(huge, "\xff\xd8\xff\xe0");
    // Growing the file leaves a hole that reads as zeros. 2 shifted left by 30 is 2 GiB, the 2048
    // MiB named in the error below.
    fs::resize_file(huge, std::uintmax_t{2} << 30);
    const long peak_before = peak_resident_kib();
    dialogs.pick(huge);
    EXPECT_EQ(ask("import_stash_photo", yarn_arg(id)),
              "IO error: the picture file is 2048 MiB, more than the 512 MiB a picture may be");
    // The limit is 64 MiB, given in KiB. Reading the 2 GiB file into memory would raise the peak
    // far beyond it, while ordinary work stays below.
    EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024) << "the file was not read into the program";
    EXPECT_FALSE(stored(id).has_photo);
    EXPECT_FALSE(fs::exists(photo_file(id)));

    // Not a regular file: refused at the opening, nothing read.
    dialogs.pick(outside);
    EXPECT_EQ(ask("import_stash_photo", yarn_arg(id)), "IO error: Is a directory (os error 21)");

    // A real photo by its descriptor.
    const Bytes jpeg = picture(900, 600, ".jpg");
    spit(outside / "skein.jpg", std::string(jpeg.begin(), jpeg.end()));
    dialogs.pick(outside / "skein.jpg");
    EXPECT_EQ(ask("import_stash_photo", yarn_arg(id)), "null");
    EXPECT_EQ(jpeg_size(slurp(photo_file(id))), std::pair(600, 600));
    EXPECT_TRUE(stored(id).has_photo);
}

TEST_F(StashCommands, RemovalsThatFailAreReportedAndKeepWhatStays) {
    const std::string id = create();
    ASSERT_EQ(store_photo(id, picture(30, 30)), "null");
    const std::string denied = "IO error: Permission denied (os error 13)";
    using Op = BrokenStorage::Op;

    // the record cannot go: the yarn keeps its photo
    state.replace(root(), given(std::make_shared<BrokenStorage>(Op::RemoveFile, id + ".json", EACCES)));
    EXPECT_EQ(ask("delete_stash_yarn", yarn_arg(id)), denied);
    EXPECT_TRUE(fs::exists(yarn_file(id)));
    // The record is removed before the photo folder. When that first step fails the command stops,
    // and the yarn is still complete.
    EXPECT_TRUE(fs::exists(photo_file(id)));

    // the photo cannot go: the record goes on saying it has one
    state.replace(root(), given(std::make_shared<BrokenStorage>(Op::RemoveDirAll, id, EACCES)));
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg(id)), denied);
    EXPECT_TRUE(fs::exists(photo_file(id)));
    EXPECT_TRUE(stored(id).has_photo);

    // the photo went but the record cannot be rewritten
    state.replace(root(), given(std::make_shared<BrokenStorage>(Op::WriteAtomic, id + ".json", ENOSPC)));
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg(id)), "IO error: No space left on device (os error 28)");
    // Here the folder went before the failing write, so the caller gets the error although the
    // photo is gone.
    EXPECT_FALSE(fs::exists(stash() / id));

    // the folder of a yarn whose record went cannot go
    state.replace(root(), given(std::make_shared<BrokenStorage>(Op::RemoveDirAll, id, EACCES)));
    // The part before removed the folder, so it is made again to give the failing removal
    // something to work on.
    fs::create_directories(stash() / id);
    EXPECT_EQ(ask("delete_stash_yarn", yarn_arg(id)), denied);
    // The record went before the folder failed, so the error reports a folder left behind and not
    // a yarn that still exists.
    EXPECT_FALSE(fs::exists(yarn_file(id)));

    // a yarn record that does not read keeps its photo, and says why: it
    // could not be made to say the photo is gone
    state.replace(root());
    // A lone bracket is JSON that ends too early. The photo must survive, which means that the
    // record is read before the folder is removed.
    spit(yarn_file("broken"), "[");
    spit(photo_file("broken"), "jpeg");
    EXPECT_THAT(ask("delete_stash_photo", yarn_arg("broken")), StartsWith("JSON error: "));
    EXPECT_EQ(slurp(photo_file("broken")), "jpeg");
    spit(yarn_file("broken"), "{\"id\":\"\xff\"}");
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg("broken")), "IO error: stream did not contain valid UTF-8");
    EXPECT_EQ(slurp(photo_file("broken")), "jpeg");
    // without any record there is nothing to mark: the folder just goes
    fs::remove(yarn_file("broken"));
    EXPECT_EQ(ask("delete_stash_photo", yarn_arg("broken")), "null");
    EXPECT_FALSE(fs::exists(stash() / "broken"));
}

TEST_F(StashCommands, ContainersAreReadAndSavedWhole) {
    // Without a file the answer is an empty board stamped with the current time. The second call
    // gives a later time, so the board is made anew on each call, and reading it creates nothing
    // on disk.
    EXPECT_EQ(ask("get_containers"), R"({"version":1,"containers":[],"updated_at":"2024-05-01T10:00:00+00:00"})");
    clock.set("2024-05-01T10:00:01.250+00:00");
    EXPECT_EQ(ask("get_containers"), R"({"version":1,"containers":[],"updated_at":"2024-05-01T10:00:01.250+00:00"})");
    EXPECT_FALSE(fs::exists(stash()));

    // The coordinates are whole numbers and extra is no known member. Stored and read back, they
    // become 272.0 and 40.0, and extra is gone.
    const std::string box = R"({"id":"c1","name":"Box","color_hex":"#aa3355","shape":"box","canvas_x":272,"canvas_y":40,"extra":1})";
    // The same container is sent twice and both copies are kept. The version is stored as sent,
    // while updated_at is replaced by the clock's time.
    EXPECT_EQ(ask("save_containers", R"({"containers":{"version":7,"containers":[)" + box + "," + box +
                                         R"(],"updated_at":""}})"),
              "null");
    const std::string one = "    {\n      \"id\": \"c1\",\n      \"name\": \"Box\",\n      \"color_hex\": \"#aa3355\",\n"
                            "      \"shape\": \"box\",\n      \"canvas_x\": 272.0,\n      \"canvas_y\": 40.0\n    }";
    EXPECT_EQ(slurp(stash() / "containers.json"), "{\n  \"version\": 7,\n  \"containers\": [\n" + one + ",\n" + one +
                                                      "\n  ],\n  \"updated_at\": \"2024-05-01T10:00:01.250+00:00\"\n}");
    const std::string compact = R"({"id":"c1","name":"Box","color_hex":"#aa3355","shape":"box","canvas_x":272.0,"canvas_y":40.0})";
    EXPECT_EQ(ask("get_containers"),
              R"({"version":7,"containers":[)" + compact + "," + compact + R"(],"updated_at":"2024-05-01T10:00:01.250+00:00"})");

    // A yarn is stored first to show that saving an empty container list does not touch the yarn
    // files beside it.
    const std::string yarn = create();
    const std::string yarn_before = slurp(yarn_file(yarn));
    EXPECT_EQ(ask("save_containers", R"({"containers":{"version":1,"containers":[],"updated_at":"x"}})"), "null");
    EXPECT_EQ(slurp(stash() / "containers.json"),
              "{\n  \"version\": 1,\n  \"containers\": [],\n  \"updated_at\": \"2024-05-01T10:00:01.250+00:00\"\n}");
    EXPECT_EQ(slurp(yarn_file(yarn)), yarn_before);

    // The container has just an id, so the error names the next required field, and the command
    // does not run.
    EXPECT_EQ(ask("save_containers", R"({"containers":{"version":1,"containers":[{"id":"c"}],"updated_at":""}})"),
              "invalid args `containers` for command `save_containers`: missing field `name`");
}

TEST_F(StashCommands, ContainersThatCannotBeReadAreNeverTheEmptyBoard) {
    const fs::path file = stash() / "containers.json";
    // The n starts the word null, so the reader fails on the second character, where it wants a u.
    spit(file, "not json");
    EXPECT_THAT(ask("get_containers"), StartsWith("JSON error: expected ident at line 1 column 2"));
    // A yarn may have a null color_hex, but a container needs text there.
    spit(file, R"({"version":1,"containers":[{"id":"c","name":"n","color_hex":null,"shape":"","canvas_x":0,"canvas_y":0}],"updated_at":""})");
    EXPECT_THAT(ask("get_containers"), StartsWith("JSON error: invalid type: null, expected a string"));
    spit(file, "{\"version\":1,\"containers\":[],\"updated_at\":\"\xff\"}");
    EXPECT_EQ(ask("get_containers"), "IO error: stream did not contain valid UTF-8");
    fs::remove(file);
    // A folder in the file's place must give an error and not the empty board that a missing file
    // gives.
    fs::create_directories(file);
    EXPECT_EQ(ask("get_containers"), "IO error: Is a directory (os error 21)");

    // a save that cannot write leaves the stored list whole
    fs::remove(file);
    const std::string stored = R"({"version":1,"containers":[],"updated_at":"t"})";
    spit(file, stored);
    state.replace(root(), given(std::make_shared<BrokenStorage>(BrokenStorage::Op::WriteAtomic, "containers.json", ENOSPC)));
    EXPECT_EQ(ask("save_containers", R"({"containers":{"version":1,"containers":[],"updated_at":""}})"),
              "IO error: No space left on device (os error 28)");
    // A failed write leaves the old text in place, byte for byte.
    EXPECT_EQ(slurp(file), stored);
}

TEST_F(StashCommands, EveryCommandNeedsAWorkspace) {
    AppState no_workspace;
    CommandContext unset{no_workspace, dialogs, clock};
    const std::string refused = "Workspace not configured";
    EXPECT_EQ(list_stash(unset).error().text(), refused);
    // The id .. would be refused with "Not found" in a workspace. Getting the workspace error
    // shows that the workspace is checked before the id.
    EXPECT_EQ(get_stash_yarn(unset, "..").error().text(), refused);
    EXPECT_EQ(create_stash_yarn(unset, {}).error().text(), refused);
    EXPECT_EQ(update_stash_yarn(unset, {}).error().text(), refused);
    EXPECT_EQ(delete_stash_yarn(unset, "..").error().text(), refused);
    // Neither the id nor the empty picture is looked at first: the missing workspace is what gets
    // reported here too.
    EXPECT_EQ(import_stash_photo_data(unset, "..", {}).wait().error().text(), refused);
    EXPECT_EQ(get_stash_photo_uri(unset, "..").error().text(), refused);
    EXPECT_EQ(delete_stash_photo(unset, "..").error().text(), refused);
    EXPECT_EQ(get_containers(unset).error().text(), refused);
    EXPECT_EQ(save_containers(unset, {}).error().text(), refused);
}

}  // namespace
}  // namespace tf::test
