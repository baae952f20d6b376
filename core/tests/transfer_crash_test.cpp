// Imports, photos and notes must survive the program dying at any moment.
// In a fresh workspace each round, the real command driver makes a project
// with a note and a yarn, imports an archive of all projects and one of the
// stash, then stores photos and saves the note in turn, waiting for each
// answer, and is killed with SIGKILL at a random moment. After every kill
// each project, pattern and yarn that the workspace lists is whole, the photo
// and the note are one of the versions sent, never a piece of one; and once
// the workspace is opened again later (which takes away the temporary file
// of the write that was cut short), the same imports run again leave what an
// import that was never cut short leaves.
#include <signal.h>
#include <sys/wait.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "commands/stash.hpp"
#include "killable_driver.hpp"
#include "noisy_samples.hpp"
#include "transfer_fixture.hpp"

namespace tf::test {
namespace {

std::optional<json::Value> ok_of(const std::string& line) {
    auto parsed = json::parse(line);
    const json::Value* ok = parsed ? parsed->find("ok") : nullptr;
    if (!ok) {
        ADD_FAILURE() << "unexpected answer: " << line.substr(0, 300);
        return std::nullopt;
    }
    return *ok;
}

// The files below dir that an import writes, leaving out what the round's
// own commands change.
std::map<std::string, std::string> imported_below(const fs::path& dir) {
    auto files = files_below(dir);
    std::erase_if(files, [](const auto& f) { return f.first.starts_with("containers.json"); });
    return files;
}

class TransferCrash : public TransferFixture {
protected:
    // The ids a listing command answers, read in this process.
    std::vector<std::string> listed(const fs::path& ws, std::string_view command) {
        switch_to(ws);
        return TransferFixture::listed(command);
    }
};

TEST_F(TransferCrash, KilledAtRandomMomentsNothingIsTornAndARetryFinishes) {
    // The archives, and what importing them leaves when nothing stops it.
    std::vector<RawEntry> all;
    for (const std::string id : {"a", "b"}) {
        const std::string p = "projects/" + id + "/";
        for (RawEntry e : {stored_entry(p + "project.json", project_json(id, "P " + id, {"pa", "pb"})),
                           stored_entry(p + "counters.json", "{\"version\":1}"),
                           stored_entry(p + "notes/n1.md", noise(200'000, id[0])),
                           stored_entry(p + "notes/n1.meta.json", "{}"),
                           stored_entry(p + "annotations/pa-p0.json", noise(100'000, id[0] + 1))})
            all.push_back(std::move(e));
    }
    all.push_back(stored_entry("patterns/pa/meta.json", pattern_json("pa", "A")));
    all.push_back(stored_entry("patterns/pa/chart.pdf", noise(800'000, 7)));
    all.push_back(stored_entry("patterns/pb/meta.json", pattern_json("pb", "B", "photo.png")));
    all.push_back(stored_entry("patterns/pb/photo.png", noise(500'000, 8)));
    const std::vector<RawEntry> stash = {
        stored_entry("containers.json", R"({"version":1,"containers":[)"
                                        R"({"id":"c","name":"C","color_hex":"","shape":"box","canvas_x":0,"canvas_y":0}],)"
                                        R"("updated_at":"t"})"),
        stored_entry("y1.json", R"({"id":"y1"})"), stored_entry("y1/photo.jpg", noise(400'000, 4)),
        stored_entry("y2.json", R"({"id":"y2"})"), stored_entry("y2/photo.jpg", noise(400'000, 5))};
    spit(out / "all.zip", build_zip(all));
    spit(out / "stash.zip", build_zip(stash));
    const std::string import_project_args =
        R"({"filePath":)" + json_text((out / "all.zip").string()) + R"(,"overwriteIds":[]})";
    const std::string import_stash_args = R"({"filePath":)" + json_text((out / "stash.zip").string()) + "}";
    TempDir reference;
    switch_to(reference.path());
    ASSERT_TRUE(call("import_project", import_project_args).ok);
    ASSERT_TRUE(call("import_stash", import_stash_args).ok);

    // Two photos and the stored form of each.
    const Bytes pictures[] = {noisy_picture(300, 1), noisy_picture(300, 2)};
    std::set<std::string> stored_photos;
    for (const Bytes& picture : pictures) {
        auto yarn = create_stash_yarn(ctx, NewStashYarn{});
        ASSERT_TRUE(yarn && import_stash_photo_data(ctx, yarn->id, picture).wait());
        stored_photos.insert(slurp(reference / "stash" / yarn->id / "photo.jpg"));
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Each round aims its kill at one phase: from the driver's start, from
    // the start of the imports, or from the start of the photos and notes,
    // so that every phase is hit whatever the machine's speed.
    enum Phase { kStart, kImports, kSaves };
    std::uniform_int_distribution<int> delay_us(0, 200'000);
    constexpr int kRounds = 30;
    std::map<std::string, int> killed_in;  // by the command in flight
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Phase aim = static_cast<Phase>(round % 3);
        TempDir ws;
        KillableDriver driver({"--pick", ws.path().string()});
        std::string in_flight = "choose_workspace";
        std::string project_id, note_id, yarn_id;
        std::vector<std::string> note_texts = {""};  // answered, then the one in flight
        {
            std::mutex m;
            std::condition_variable cv;
            bool armed = false;
            std::jthread killer([&, delay = std::chrono::microseconds(delay_us(rng)), pid = driver.pid()] {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return armed; });
                lock.unlock();
                std::this_thread::sleep_for(delay);
                ::kill(pid, SIGKILL);
            });
            auto arm = [&](Phase phase) {
                if (phase != aim) return;
                std::lock_guard lock(m);
                armed = true;
                cv.notify_all();
            };
            auto ask = [&](const std::string& cmd, const std::string& args) -> std::optional<json::Value> {
                in_flight = cmd;
                if (!driver.send(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}")) return std::nullopt;
                auto line = driver.read_line();
                if (!line) return std::nullopt;
                return ok_of(*line);
            };
            auto steps = [&]() -> bool {
                arm(kStart);
                if (!ask("choose_workspace", "{}")) return false;
                auto project = ask("create_project", R"({"title":"Socks"})");
                if (!project) return false;
                project_id = project->find("id")->as_string();
                auto note = ask("create_note", R"({"projectId":")" + project_id + R"(","title":"Gauge"})");
                if (!note) return false;
                note_id = note->find("id")->as_string();
                auto yarn = ask("create_stash_yarn", R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"",)"
                                                     R"("weight":"","project_ids":[],"notes":"","used_up":false}})");
                if (!yarn) return false;
                yarn_id = yarn->find("id")->as_string();
                arm(kImports);
                if (!ask("import_project", import_project_args) || !ask("import_stash", import_stash_args))
                    return false;
                arm(kSaves);
                for (int k = 0;; ++k) {
                    const Bytes& picture = pictures[k % 2];
                    if (!ask("import_stash_photo_data",
                             R"({"yarnId":")" + yarn_id + R"(","data":)" +
                                 json_bytes(std::string(picture.begin(), picture.end())) + "}"))
                        return false;
                    note_texts.push_back(std::string(300'000 + k, static_cast<char>('a' + k % 26)));
                    if (!ask("save_note", R"({"projectId":")" + project_id + R"(","noteId":")" + note_id +
                                              R"(","content":")" + note_texts.back() + "\"}"))
                        return false;
                }
            };
            EXPECT_FALSE(steps());
            // Should the steps stop on a failed answer before the aim was
            // reached, the driver is killed all the same.
            {
                std::lock_guard lock(m);
                armed = true;
            }
            cv.notify_all();
        }
        const int status = driver.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "driver ended otherwise: " << status;
        ++killed_in[in_flight];
        if (in_flight == "choose_workspace") continue;

        // Whole, or not listed at all.
        for (const std::string& id : listed(ws.path(), "list_projects")) {
            if (id == project_id) continue;
            EXPECT_EQ(files_below(ws / "projects" / id), files_below(reference / "projects" / id)) << id;
        }
        for (const std::string& id : listed(ws.path(), "list_patterns"))
            EXPECT_EQ(files_below(ws / "patterns" / id), files_below(reference / "patterns" / id)) << id;
        for (const std::string& id : listed(ws.path(), "list_stash")) {
            if (id == yarn_id) continue;
            EXPECT_EQ(slurp(ws / "stash" / (id + ".json")), slurp(reference / "stash" / (id + ".json"))) << id;
            EXPECT_EQ(files_below(ws / "stash" / id), files_below(reference / "stash" / id)) << id;
        }
        // The photo and the note: one version sent, whole.
        if (!yarn_id.empty()) {
            const fs::path photo = ws / "stash" / yarn_id / "photo.jpg";
            auto record = rec::from_text<StashYarnFile>(slurp(ws / "stash" / (yarn_id + ".json")));
            ASSERT_TRUE(record) << record.error().text();
            if (record->has_photo) EXPECT_TRUE(fs::exists(photo));
            if (fs::exists(photo)) EXPECT_TRUE(stored_photos.contains(slurp(photo))) << "a torn photo";
        }
        if (!note_id.empty()) {
            const std::string text = slurp(ws / "projects" / project_id / "notes" / (note_id + ".md"));
            EXPECT_NE(std::find(note_texts.end() - std::min<std::ptrdiff_t>(2, std::ssize(note_texts)),
                                note_texts.end(), text),
                      note_texts.end())
                << "a torn note of " << text.size() << " bytes";
        }

        // Opened again later, the workspace loses the temporary file of the
        // write that was cut short; and the same imports again finish what
        // was cut short.
        clock.set(format_rfc3339(std::chrono::system_clock::now() + std::chrono::hours(2)));
        dialogs.pick(ws.path());
        ASSERT_TRUE(call("choose_workspace").ok);
        for (const auto& e : fs::recursive_directory_iterator(ws.path()))
            EXPECT_FALSE(is_temporary_name(e.path().filename().native())) << e.path();
        EXPECT_TRUE(call("import_project", import_project_args).ok);
        EXPECT_TRUE(call("import_stash", import_stash_args).ok);
        for (const std::string sub : {"patterns", "projects/a", "projects/b"})
            EXPECT_EQ(tree_below(ws / sub), tree_below(reference / sub)) << sub;
        EXPECT_EQ(files_below(ws / "patterns"), files_below(reference / "patterns"));
        EXPECT_EQ(files_below(ws / "projects/a"), files_below(reference / "projects/a"));
        EXPECT_EQ(files_below(ws / "projects/b"), files_below(reference / "projects/b"));
        for (const std::string id : {"y1", "y2"}) {
            EXPECT_EQ(slurp(ws / "stash" / (id + ".json")), slurp(reference / "stash" / (id + ".json")));
            EXPECT_EQ(imported_below(ws / "stash" / id), imported_below(reference / "stash" / id));
        }
    }
    std::cout << "[ kills ] " << kRounds << " kills, in flight:";
    for (const auto& [command, n] : killed_in) std::cout << " " << command << " " << n;
    std::cout << "\n";
    EXPECT_GT(killed_in["import_project"] + killed_in["import_stash"], kRounds / 6)
        << "too few kills came while an import was under way";
    EXPECT_GT(killed_in["import_stash_photo_data"] + killed_in["save_note"], kRounds / 6)
        << "too few kills came while a photo or a note was being saved";
}

}  // namespace
}  // namespace tf::test
