// increment_main (delta 1, through the dispatcher) on counters.json files of
// about 1 MB, 10 MB and 33 MB (a project with thousands of sub-counters),
// beside a yardstick doing the same work with plain system calls and
// RapidJSON: read the file, parse it into a document, move the main counter
// and every linked sub-counter, write it pretty into a temporary file, fsync,
// rename, fsync the folder. RapidJSON is only the yardstick; the program
// never uses it. The goal is to stay within 2x of it.
//
// Also: an argument object of 80,000 members, each key given twice, through
// the dispatcher.
//
// Run: build/bench/bench_large_counters [runs per size] [folder]
#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "harness.hpp"
#include "records/counters.hpp"

namespace {

using tf::bench::summarise;
using tf::bench::time_us;

namespace fs = std::filesystem;

using tf::bench::check;

std::string read_file(const fs::path& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "open");
    std::string data(fs::file_size(p), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        check(n > 0, "read");
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return data;
}

void replace_file(const fs::path& target, const char* data, std::size_t size) {
    const fs::path tmp = target.parent_path() / "counters.yardstick.tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    check(fd >= 0, "open tmp");
    check(::write(fd, data, size) == static_cast<ssize_t>(size), "write");
    check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    check(::rename(tmp.c_str(), target.c_str()) == 0, "rename");
    int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dfd);
    ::close(dfd);
}

void yardstick(const fs::path& file) {
    const std::string text = read_file(file);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    check(!doc.HasParseError(), "rapidjson parse");
    auto& row = doc["main"]["current_row"];
    row.SetInt(row.GetInt() + 1);
    for (auto& sc : doc["subcounters"].GetArray())
        if (sc["is_linked"].GetBool()) sc["current_row"].SetInt(sc["current_row"].GetInt() + 1);
    rapidjson::StringBuffer out;
    out.Reserve(text.size() + 64);
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    doc.Accept(writer);
    replace_file(file, out.GetString(), out.GetSize());
}

// A project with `count` sub-counters, a third of them linked with repeat ranges.
tf::CounterFile counters_with(std::size_t count) {
    tf::CounterFile f;
    f.main.label = "Body";
    f.main.current_row = 120;
    f.main.target_rows = 300;
    for (std::size_t k = 0; k < count; ++k) {
        tf::Subcounter s;
        s.id = tf::new_uuid_v4();
        s.label = "Sub-counter " + std::to_string(k + 1) + " (cables)";
        s.color = "#3b82f6";
        s.current_row = 1 + static_cast<std::int32_t>(k % 7);
        s.is_linked = k % 3 == 0;
        if (s.is_linked) {
            s.repeat_start = 1;
            s.repeat_end = 8 + static_cast<std::int32_t>(k % 5);
        }
        s.sort_order = static_cast<std::int32_t>(k);
        s.show_repeat_info = true;
        f.subcounters.push_back(s);
    }
    f.updated_at = "2024-05-01T10:00:00+00:00";
    return f;
}

// Where the time of one increment goes, step by step, on the same file.
void print_steps(const tf::Storage& storage, const fs::path& file, int runs) {
    std::string text, pretty, compact;
    tf::json::Value tree;
    tf::CounterFile record;
    std::vector<double> read_us, parse_us, fields_us, pretty_us, replace_us, compact_us;
    for (int k = 0; k < runs; ++k) {
        read_us.push_back(time_us([&] { text = *storage.read_to_string(file); }));
        parse_us.push_back(time_us([&] { tree = tf::json::parse(text).value(); }));
        fields_us.push_back(time_us([&] {
            record = tf::CounterFile{};
            check(tf::rec::read_value(tree, record).has_value(), "record");
            tree = tf::json::Value();
        }));
        pretty_us.push_back(time_us([&] { pretty = tf::rec::to_pretty(record); }));
        replace_us.push_back(time_us([&] { check(storage.write_atomic(file, pretty).has_value(), "replace"); }));
        compact_us.push_back(time_us([&] { compact = tf::rec::to_compact(record); }));
    }
    std::printf("  its steps (medians):\n");
    tf::bench::print_row("    read_to_string (with the UTF-8 check)", summarise(read_us));
    tf::bench::print_row("    JSON reader: text to tree", summarise(parse_us));
    tf::bench::print_row("    record framework: tree to CounterFile, tree freed", summarise(fields_us));
    tf::bench::print_row("    record framework + writer: pretty file text", summarise(pretty_us));
    tf::bench::print_row("    write_atomic (temporary, fsync, rename, fsync)", summarise(replace_us));
    tf::bench::print_row("    record framework + writer: compact answer", summarise(compact_us));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path root = tf::bench::make_temp_dir(base);

    tf::App app(std::make_shared<tf::ScriptedDialogs>());
    auto storage = tf::bench::open_new_workspace(app, root);

    auto dispatch = [&](const char* command, const std::string& args) { tf::bench::dispatch_ok(app, command, args); };

    std::printf("in %s, %d alternating runs per size\n", root.c_str(), runs);
    // About 1 MB, 10 MB and 33 MB written pretty.
    for (std::size_t count : {3000u, 30000u, 100000u}) {
        const std::string text = tf::rec::to_pretty(counters_with(count));
        const fs::path command_file = root / "projects" / "p1" / "counters.json";
        const fs::path yard_file = root / "projects" / "p2" / "counters.json";
        for (const fs::path& f : {command_file, yard_file}) {
            fs::create_directories(f.parent_path());
            check(storage->write_atomic(f, text).has_value(), "seed");
        }
        const std::string args = R"({"projectId":"p1","delta":1})";
        dispatch("increment_main", args);  // warm-up
        yardstick(yard_file);
        std::vector<double> command_us, yard_us;
        for (int k = 0; k < runs; ++k) {
            command_us.push_back(time_us([&] { dispatch("increment_main", args); }));
            yard_us.push_back(time_us([&] { yardstick(yard_file); }));
        }
        const auto command = summarise(command_us), yard = summarise(yard_us);
        std::printf("\ncounters.json of %.1f MB (%zu sub-counters, a third linked)\n", text.size() / 1e6, count);
        tf::bench::print_row("  increment_main through the dispatcher", command);
        tf::bench::print_row("  yardstick: read, RapidJSON parse+write, replace", yard);
        std::printf("%-58s %.2fx the yardstick (median)\n", "  increment_main", command.median_us / yard.median_us);
        if (count == 100000) print_steps(*storage, command_file, runs);
    }

    // 80,000 members, 40,000 keys given twice each (the last counts); the
    // body then fails on the missing project, so reading the arguments is
    // what is timed.
    std::string repeated = "{";
    for (int k = 0; k < 80000; ++k) repeated += "\"k" + std::to_string(k % 40000) + "\":" + std::to_string(k) + ",";
    repeated += "\"projectId\":\"missing\"}";
    const auto keys = tf::bench::measure(runs, [&] {
        app.dispatch_command("get_counters", std::string(repeated), [](tf::Answer) {});
    }, 2);
    std::printf("\n");
    tf::bench::print_row("an argument object of 80,000 members, each key twice", keys);
    fs::remove_all(root);
    return 0;
}
