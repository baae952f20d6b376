// A yarn's whole road through the real tallyfold-driver program, its photo
// picked from a file by the driver's open dialog.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <regex>

#include "driver_session.hpp"
#include "image/vips_runtime.hpp"
#include "support.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

// Takes one yarn through creation, a photo import, listing, reading the photo back and deletion.
// Each request goes out by name and is answered with text beginning ok: or err:. The id cut out of
// the first answer goes into the later requests about that yarn, so the steps build on each other
// and must stay in this order. The workspace folder is also checked directly, as the answers alone
// don't show what is on disk.
TEST(StashDriver, YarnWithAPhotoFromCreationToDeletion) {
    TempDir ws;
    // A 1200x900 JPEG under a PNG name: the content decides.
    ASSERT_TRUE(image::ensure_vips());
    const fs::path picked = ws / "skein.png";
    {
        VipsImage* black = nullptr;
        ASSERT_EQ(vips_black(&black, 1200, 900, nullptr), 0);
        const image::ImagePtr grey(black);
        void* buf = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(vips_jpegsave_buffer(grey.get(), &buf, &len, nullptr), 0) << vips_error_buffer();
        spit(picked, std::string(static_cast<const char*>(buf), len));
        g_free(buf);
    }
    // The dialog's answers are used in order: the first import gets the picked file, the second
    // gets the cancel and so expects an error.
    DriverSession d(ws.path(), {"--pick", picked.string(), "--cancel"});

    const std::string created = d.ask("create_stash_yarn",
                                      R"({"yarn":{"brand":"Drops","name":"Alpaca","colorway":"Rust","color_hex":"#aa5533",)"
                                      R"("fiber":"alpaca","weight":"dk","skein_weight_g":50,"skein_length_m":167,)"
                                      R"("project_ids":[],"notes":"","used_up":false}})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(created, m, std::regex(R"re(^ok:\{"id":"([0-9a-f-]{36})")re"))) << created;
    const std::string id = m[1];
    const std::string yarn = R"({"yarnId":")" + id + "\"}";

    EXPECT_EQ(d.ask("import_stash_photo", yarn), "ok:null");
    EXPECT_EQ(d.ask("import_stash_photo", yarn), "err:Not found: No file selected");
    const std::string list = d.ask("list_stash");
    // A match at position 0 makes this a prefix test, so the yarn must come first in the list.
    EXPECT_EQ(list.rfind(R"(ok:[{"id":")" + id + "\"", 0), 0u) << list;
    EXPECT_EQ(list.find("skein_"), std::string::npos) << "the list carries no skein figures: " << list;
    EXPECT_NE(list.find(R"("project_ids":[],"has_photo":true,"used_up":false,)"), std::string::npos) << list;

    const std::string uri = d.ask("get_stash_photo_uri", yarn);
    EXPECT_EQ(uri.rfind("ok:\"data:image/jpeg;base64,/9j/", 0), 0u) << uri.substr(0, 60);
    EXPECT_TRUE(fs::exists(ws / "stash" / id / "photo.jpg"));

    EXPECT_EQ(d.ask("delete_stash_yarn", yarn), "ok:null");
    EXPECT_EQ(d.ask("list_stash"), "ok:[]");
    // With the folder gone, this request reports the failed file access itself, not a "Not found"
    // text.
    EXPECT_EQ(d.ask("get_stash_photo_uri", yarn), "err:IO error: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(ws / "stash" / id));
    EXPECT_EQ(d.ask("get_stash_yarn", R"({"yarnId":"containers"})"), "err:Not found: containers");
}

}  // namespace
}  // namespace tf::test
