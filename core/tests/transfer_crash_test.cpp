// Imports, photos and notes must survive the program dying at any point.
// In a fresh workspace each round, the real command driver makes a project
// with a note and a yarn, imports an archive of all projects and one of the
// stash, then stores a photo and saves the note, twice, waiting for each
// answer. A first run counts the changes these steps make to the disk; round
// N kills the driver with SIGKILL as its Nth change begins, for every N, so
// every step is hit, from the workspace's opening to the last note's answer,
// and a failure names the point it repeats at. After every kill each
// project, pattern and yarn that the workspace lists is whole (or is the one
// the round was making), the photo and the note are one of the versions
// sent, never a piece of one; and once the workspace is opened again later
// (which takes away any temporary file of the write that was cut short), the
// same imports run again leave what an import that was never cut short
// leaves.
#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <iostream>
#include <set>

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

// The id of what a step was making when it was killed before its answer:
// the one entry of dir (a folder, or a file ending in ext) that no other
// step made, or empty when it had not got that far.
std::string made_unanswered(const fs::path& dir, std::string_view ext) {
    std::vector<std::string> ids;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (is_temporary_name(name) || name == "containers.json") continue;
            if (ext.empty() ? e.is_directory() : !e.is_directory() && name.ends_with(ext))
                ids.push_back(name.substr(0, name.size() - ext.size()));
        }
    EXPECT_LE(ids.size(), 1u) << "more made than the one step in flight: " << testing::PrintToString(ids);
    return ids.empty() ? "" : ids.front();
}

class TransferCrash : public TransferFixture {
protected:
    // The ids a listing command answers, read in this process.
    std::vector<std::string> listed(const fs::path& ws, std::string_view command) {
        switch_to(ws);
        return TransferFixture::listed(command);
    }
};

TEST_F(TransferCrash, KilledAtEachChangeNothingIsTornAndARetryFinishes) {
    // The archives, and what importing them leaves when nothing stops it.
    // Sizes do not matter to aimed kills, so the files are small but for
    // one pattern file that an import writes in two slices, so that some
    // kills fall within one file.
    std::vector<RawEntry> all;
    // One project and two patterns: each point of an import costs a round,
    // and a second project would only walk the same steps again.
    for (const std::string id : {"a"}) {
        const std::string p = "projects/" + id + "/";
        for (RawEntry e : {stored_entry(p + "project.json", project_json(id, "P " + id, {"pa", "pb"})),
                           stored_entry(p + "counters.json", "{\"version\":1}"),
                           stored_entry(p + "notes/n1.md", noise(2'000, id[0])),
                           stored_entry(p + "notes/n1.meta.json", "{}"),
                           stored_entry(p + "annotations/pa-p0.json", noise(1'000, id[0] + 1))})
            all.push_back(std::move(e));
    }
    all.push_back(stored_entry("patterns/pa/meta.json", pattern_json("pa", "A")));
    all.push_back(stored_entry("patterns/pa/chart.pdf", noise((1 << 20) + 1'000, 7)));
    all.push_back(stored_entry("patterns/pb/meta.json", pattern_json("pb", "B", "photo.png")));
    all.push_back(stored_entry("patterns/pb/photo.png", noise(5'000, 8)));
    const std::vector<RawEntry> stash = {
        stored_entry("containers.json", R"({"version":1,"containers":[)"
                                        R"({"id":"c","name":"C","color_hex":"","shape":"box","canvas_x":0,"canvas_y":0}],)"
                                        R"("updated_at":"t"})"),
        stored_entry("y1.json", R"({"id":"y1"})"), stored_entry("y1/photo.jpg", noise(4'000, 4)),
        stored_entry("y2.json", R"({"id":"y2"})"), stored_entry("y2/photo.jpg", noise(4'000, 5))};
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
    const Bytes pictures[] = {noisy_picture(64, 1), noisy_picture(64, 2)};
    std::set<std::string> stored_photos;
    for (const Bytes& picture : pictures) {
        auto yarn = create_stash_yarn(ctx, NewStashYarn{});
        ASSERT_TRUE(yarn && import_stash_photo_data(ctx, yarn->id, picture).wait());
        stored_photos.insert(slurp(reference / "stash" / yarn->id / "photo.jpg"));
    }

    // The round's steps, each answered before the next goes out; false once
    // the driver is gone. `in_flight` names the step last sent.
    const auto photo_args = [&](const std::string& yarn_id, int k) {
        const Bytes& picture = pictures[k % 2];
        return R"({"yarnId":")" + yarn_id + R"(","data":)" + json_bytes(std::string(picture.begin(), picture.end())) +
               "}";
    };
    struct Round {
        std::string in_flight;
        std::string project_id, note_id, yarn_id;
        std::vector<std::string> note_texts = {""};  // answered, then the one in flight
    };
    const auto run_steps = [&](KillableDriver& driver, Round& r, const std::function<void()>& answered) -> bool {
        auto ask = [&](const std::string& step, const std::string& cmd,
                       const std::string& args) -> std::optional<json::Value> {
            r.in_flight = step;
            if (!driver.send(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + args + "}")) return std::nullopt;
            auto line = driver.read_line();
            if (!line) return std::nullopt;
            auto ok = ok_of(*line);
            if (ok) answered();
            return ok;
        };
        if (!ask("choose_workspace", "choose_workspace", "{}")) return false;
        auto project = ask("create_project", "create_project", R"({"title":"Socks"})");
        if (!project) return false;
        r.project_id = project->find("id")->as_string();
        auto note = ask("create_note", "create_note", R"({"projectId":")" + r.project_id + R"(","title":"Gauge"})");
        if (!note) return false;
        r.note_id = note->find("id")->as_string();
        auto yarn = ask("create_stash_yarn", "create_stash_yarn",
                        R"({"yarn":{"brand":"","name":"","colorway":"","fiber":"",)"
                        R"("weight":"","project_ids":[],"notes":"","used_up":false}})");
        if (!yarn) return false;
        r.yarn_id = yarn->find("id")->as_string();
        if (!ask("import_project", "import_project", import_project_args) ||
            !ask("import_stash", "import_stash", import_stash_args))
            return false;
        for (int k = 0; k < 2; ++k) {
            const std::string nth = " " + std::to_string(k + 1);
            if (!ask("import_stash_photo_data" + nth, "import_stash_photo_data", photo_args(r.yarn_id, k)))
                return false;
            r.note_texts.push_back(std::string(3'000 + k, static_cast<char>('a' + k)));
            if (!ask("save_note" + nth, "save_note",
                     R"({"projectId":")" + r.project_id + R"(","noteId":")" + r.note_id + R"(","content":")" +
                         r.note_texts.back() + "\"}"))
                return false;
        }
        return true;
    };

    // The round that counts the changes also tells which steps made them.
    std::vector<std::pair<std::string, std::uint64_t>> step_ends;  // each step and the count after its answer
    std::map<std::string, int> killed_in;  // by the step in flight
    std::optional<TempDir> round_ws;
    Round r;
    const auto check_round = [&] {
        const TempDir& ws = *round_ws;
        ++killed_in[r.in_flight];
        if (r.in_flight == "choose_workspace") return;

        // A step that made its record but was killed before its answer:
        // the record is the one on disk that nothing else made (the imports
        // come after these steps).
        if (r.in_flight == "create_project") r.project_id = made_unanswered(ws / "projects", "");
        if (r.in_flight == "create_note" && !r.project_id.empty())
            r.note_id = made_unanswered(ws / "projects" / r.project_id / "notes", ".md");
        if (r.in_flight == "create_stash_yarn") r.yarn_id = made_unanswered(ws / "stash", ".json");

        // Whole, or not listed at all.
        for (const std::string& id : listed(ws.path(), "list_projects")) {
            if (id == r.project_id) continue;
            EXPECT_EQ(files_below(ws / "projects" / id), files_below(reference / "projects" / id)) << id;
        }
        for (const std::string& id : listed(ws.path(), "list_patterns"))
            EXPECT_EQ(files_below(ws / "patterns" / id), files_below(reference / "patterns" / id)) << id;
        for (const std::string& id : listed(ws.path(), "list_stash")) {
            if (id == r.yarn_id) continue;
            EXPECT_EQ(slurp(ws / "stash" / (id + ".json")), slurp(reference / "stash" / (id + ".json"))) << id;
            EXPECT_EQ(files_below(ws / "stash" / id), files_below(reference / "stash" / id)) << id;
        }
        // The photo and the note: one version sent, whole.
        if (!r.yarn_id.empty()) {
            const fs::path photo = ws / "stash" / r.yarn_id / "photo.jpg";
            auto record = rec::from_text<StashYarnFile>(slurp(ws / "stash" / (r.yarn_id + ".json")));
            ASSERT_TRUE(record) << record.error().text();
            if (record->has_photo) EXPECT_TRUE(fs::exists(photo));
            if (fs::exists(photo)) EXPECT_TRUE(stored_photos.contains(slurp(photo))) << "a torn photo";
        }
        if (!r.note_id.empty()) {
            const std::string text = slurp(ws / "projects" / r.project_id / "notes" / (r.note_id + ".md"));
            EXPECT_NE(std::find(r.note_texts.end() - std::min<std::ptrdiff_t>(2, std::ssize(r.note_texts)),
                                r.note_texts.end(), text),
                      r.note_texts.end())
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
        for (const std::string sub : {"patterns", "projects/a"})
            EXPECT_EQ(tree_below(ws / sub), tree_below(reference / sub)) << sub;
        EXPECT_EQ(files_below(ws / "patterns"), files_below(reference / "patterns"));
        EXPECT_EQ(files_below(ws / "projects/a"), files_below(reference / "projects/a"));
        for (const std::string id : {"y1", "y2"}) {
            EXPECT_EQ(slurp(ws / "stash" / (id + ".json")), slurp(reference / "stash" / (id + ".json")));
            EXPECT_EQ(imported_below(ws / "stash" / id), imported_below(reference / "stash" / id));
        }
        };
    const std::uint64_t total = walk_kill_points(
        "making a project, a note and a yarn, importing two archives and storing a photo and a note twice",
        {.start =
             [&] {
                 round_ws.emplace();
                 r = Round{};
                 return std::vector<std::string>{"--pick", round_ws->path().string()};
             },
         .requests =
             [&](KillableDriver& driver) {
                 return run_steps(driver, r, [&] {
                     if (!driver.kill_at()) step_ends.emplace_back(r.in_flight, driver.changes());
                 });
             },
         .check = check_round});
    ASSERT_FALSE(step_ends.empty());
    EXPECT_EQ(total, step_ends.back().second) << "changes made after the last answer";
    std::cout << "[ steps ]";
    for (std::uint64_t from = 1; const auto& [step, end] : step_ends) {
        std::cout << " " << step << " " << from << "-" << end;
        from = end + 1;
    }
    std::cout << "\n";
    std::cout << "[ kills ] " << kill_points(total).size() << " kills, in flight:";
    for (const auto& [step, n] : killed_in) std::cout << " " << step << " " << n;
    std::cout << "\n";
    // Every step answers, so even one that writes nothing has a point: its
    // answer. Each step in flight at some kill shows that the count above
    // holds for the rounds as well.
    if (!std::getenv("TALLYFOLD_KILL_POINT")) {
        for (const auto& [step, end] : step_ends) EXPECT_GT(killed_in[step], 0) << step;
    }
}

}  // namespace
}  // namespace tf::test
