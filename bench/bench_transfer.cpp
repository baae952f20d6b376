// Export and import of a generated workspace of about 100 MB (30 projects
// with notes and annotations, 60 patterns as PDF, JPEG and PNG files),
// through the real command driver, beside Info-ZIP on the same folders:
//   export_all_projects  against  zip -r -6 -n .pdf:.jpg:.png (the same stored/deflated split)
//   import_project       against  unzip -q, each into a fresh folder
// and the peak resident memory of the driver process over an export, beside
// the size of the archive it made. The files are warm in the page cache.
// Then the peak resident memory of an export of a workspace ten times that
// size (about 1 GB, generated in the same temporary folder and removed),
// which streams and so should need no more than the small one.
// Then the peak resident memory of imports whose size lies in one place: a
// project archive of about 1 MB whose pattern file inflates to 1 GiB, and
// files sent as byte arrays (a JSON array of numbers, as the touch build
// sends them) to import_pattern_data and to import_stash's "fileBytes".
// Run: build/bench/bench_transfer [runs] [folder for the workspaces]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "harness.hpp"
#include "records/project.hpp"

extern char** environ;

namespace {

using tf::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Compressed streams look like noise, and so do the bulk of real PDFs and pictures.
std::string noise(std::mt19937_64& rng, std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(s.data() + i, &v, 8);
    }
    return s;
}

std::string text(std::mt19937_64& rng, std::size_t n) {
    static const char* words[] = {"knit", "purl", "k2tog", "ssk", "yo", "slip", "marker", "row", "round",
                                  "repeat", "stitches", "cast on", "bind off", "sleeve", "cuff", "heel"};
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 16]) + (rng() % 9 == 0 ? ".\n" : " ");
    return s;
}

// About 100 MB per unit of scale: 30 projects, each naming two of 60 patterns.
std::uint64_t make_workspace(const fs::path& root, int scale = 1) {
    std::mt19937_64 rng(42);
    for (int p = 0; p < 60 * scale; ++p) {
        const std::string id = "pattern-" + std::to_string(p);
        const fs::path dir = root / "patterns" / id;
        const char* ext = p % 3 == 0 ? ".jpg" : p % 3 == 1 ? ".pdf" : ".png";
        const std::size_t size = p % 3 == 1 ? 2'200'000 : 1'000'000 + (rng() % 400'000);
        put(dir / ("chart" + std::string(ext)), noise(rng, size));
        put(dir / "meta.json", "{\n  \"version\": 1,\n  \"id\": \"" + id + "\",\n  \"title\": \"Pattern " +
                                   std::to_string(p) + "\",\n  \"file_name\": \"chart" + ext + "\"\n}");
    }
    for (int k = 0; k < 30 * scale; ++k) {
        const std::string id = "project-" + std::to_string(k) + "-1a2b3c4d";
        const fs::path dir = root / "projects" / id;
        tf::Project project;
        project.id = id;
        project.title = "Project " + std::to_string(k);
        project.pattern_ids = {"pattern-" + std::to_string(2 * k), "pattern-" + std::to_string(2 * k + 1)};
        project.created_at = project.updated_at = "2024-05-01T10:00:00+00:00";
        put(dir / "project.json", tf::rec::to_pretty(project));
        put(dir / "counters.json", "{\n  \"version\": 1,\n  \"main\": {\"current_row\": " + std::to_string(k) + "}\n}");
        put(dir / "timer.json", "{\n  \"version\": 1,\n  \"sessions\": []\n}");
        for (int n = 0; n < 6; ++n) {
            put(dir / "notes" / ("note-" + std::to_string(n) + ".md"), text(rng, 4000 + rng() % 20000));
            put(dir / "notes" / ("note-" + std::to_string(n) + ".meta.json"), "{\"title\":\"Note\"}");
        }
        for (int a = 0; a < 12; ++a)
            put(dir / "annotations" / ("pattern-" + std::to_string(2 * k) + "-p" + std::to_string(a) + ".json"),
                "{\"markup_layer\":\"" + text(rng, 2000 + rng() % 30000) + "\"}");
    }
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// One tallyfold-driver process: a workspace chosen, then requests answered one at a time.
class Driver {
public:
    explicit Driver(const std::vector<std::string>& picks) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<std::string> args{TALLYFOLD_DRIVER_PATH};
        for (const auto& p : picks) args.insert(args.end(), {"--pick", p});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
        ok("choose_workspace", "{}");
    }

    // Sends one request and waits for its answer; aborts on an error answer.
    std::string ok(const std::string& cmd, const std::string& args) {
        std::fprintf(to_, "{\"id\":1,\"cmd\":\"%s\",\"args\":%s}\n", cmd.c_str(), args.c_str());
        std::fflush(to_);
        char* line = nullptr;
        std::size_t cap = 0;
        if (::getline(&line, &cap, from_) <= 0) std::abort();
        std::string answer(line);
        std::free(line);
        if (answer.find("\"ok\"") == std::string::npos) {
            std::fprintf(stderr, "%s failed: %s", cmd.c_str(), answer.c_str());
            std::abort();
        }
        return answer;
    }

    // Ends the process; gives its peak resident memory in bytes. Read from
    // the process itself while it waits for more input: the peak that
    // wait4 reports starts from this process's own size at the spawn.
    std::uint64_t finish() {
        std::ifstream status_file("/proc/" + std::to_string(pid_) + "/status");
        std::uint64_t peak_kib = 0;
        for (std::string line; std::getline(status_file, line);)
            if (line.starts_with("VmHWM:")) peak_kib = std::strtoull(line.c_str() + 6, nullptr, 10);
        if (peak_kib == 0) std::abort();
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
        return peak_kib * 1024;
    }

private:
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

void run_shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::abort();
    }
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void le16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void le32(std::string& out, std::uint32_t v) {
    le16(out, v & 0xffff);
    le16(out, v >> 16);
}

// A zip file of small stored entries and one last Deflate entry of `zeros`
// zero bytes, compressed as hard as zlib can, written as it is made.
void write_zip_with_zeros(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& small,
                          const std::string& big_name, std::uint64_t zeros) {
    std::string out, cd;
    auto header = [&](const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint32_t csize,
                      std::uint32_t size) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        le32(out, 0x04034b50), le16(out, 20), le16(out, 0), le16(out, method), le16(out, 0), le16(out, 0x21);
        le32(out, crc), le32(out, csize), le32(out, size);
        le16(out, static_cast<std::uint32_t>(name.size())), le16(out, 0);
        out += name;
        le32(cd, 0x02014b50), le16(cd, 0x031e), le16(cd, 20), le16(cd, 0), le16(cd, method), le16(cd, 0);
        le16(cd, 0x21), le32(cd, crc), le32(cd, csize), le32(cd, size);
        le16(cd, static_cast<std::uint32_t>(name.size())), le16(cd, 0), le16(cd, 0), le16(cd, 0), le16(cd, 0);
        le32(cd, 0100644u << 16), le32(cd, offset);
        cd += name;
    };
    for (const auto& [name, content] : small) {
        const auto crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(content.data()),
                                                            content.size()));
        header(name, 0, crc, static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(content.size()));
        out += content;
    }
    // Compressed twice: once for the sizes and the CRC-32 the headers carry
    // ahead of the data, once for the data.
    const std::string block(1 << 20, '\0');
    auto deflate_zeros = [&](std::string* into) {
        z_stream z{};
        if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
        std::string buf(1 << 16, '\0');
        std::uint64_t csize = 0;
        for (std::uint64_t left = zeros;;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            left -= n;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
            z.avail_in = static_cast<uInt>(n);
            const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
            int r;
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf.data());
                z.avail_out = static_cast<uInt>(buf.size());
                r = deflate(&z, flush);
                const std::size_t made = buf.size() - z.avail_out;
                csize += made;
                if (into) into->append(buf.data(), made);
            } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
            if (left == 0) break;
        }
        deflateEnd(&z);
        return csize;
    };
    std::uint32_t crc = 0;
    for (std::uint64_t left = zeros; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), n));
        left -= n;
    }
    const std::uint64_t csize = deflate_zeros(nullptr);
    header(big_name, 8, crc, static_cast<std::uint32_t>(csize), static_cast<std::uint32_t>(zeros));
    deflate_zeros(&out);
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    const auto count = static_cast<std::uint32_t>(small.size() + 1);
    out += cd;
    le32(out, 0x06054b50), le16(out, 0), le16(out, 0), le16(out, count), le16(out, count);
    le32(out, static_cast<std::uint32_t>(cd.size())), le32(out, cd_offset), le16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

// Bytes as the interface sends them: a JSON array of numbers.
std::string json_bytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    for (unsigned char c : bytes) {
        if (out.size() > 1) out += ',';
        out += std::to_string(c);
    }
    return out + ']';
}

// One command in a driver of its own: its peak resident memory in bytes.
std::uint64_t peak_of(const fs::path& workspace, const std::string& cmd, const std::string& args) {
    Driver driver({workspace.string()});
    driver.ok(cmd, args);
    return driver.finish();
}

// An archive of the stash whose one yarn has a photo folder holding a
// stored file of `size` bytes of noise.
std::string stash_archive_of(const fs::path& base, std::size_t size) {
    std::mt19937_64 rng(7);
    const fs::path src = base / "stash-src";
    put(src / "y1.json", "{\"version\":1}");
    put(src / "y1" / "photo.jpg", noise(rng, size));
    const fs::path zip = base / "stash.zip";
    run_shell("cd " + quoted(src) + " && zip -q -0 -r " + quoted(zip) + " y1.json y1");
    std::ifstream in(zip, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(src);
    fs::remove(zip);
    return bytes;
}

// One export of a generated workspace of about 1 GB in a driver of its own.
void memory_of_a_large_export(const fs::path& base) {
    const double mib = 1024.0 * 1024.0;
    const fs::path ws = base / "large-ws", zip = base / "large.zip";
    const std::uint64_t workspace_bytes = make_workspace(ws, 10);
    Driver exporter({ws.string(), zip.string()});
    const auto t0 = Clock::now();
    exporter.ok("export_all_projects", "{}");
    const double s = ms_since(t0) / 1000;
    const std::uint64_t rss = exporter.finish();
    std::printf("\n%-52s %.1f MiB (workspace %.0f MiB, archive %.0f MiB, %.1f s; goal: at most 64 MiB)\n",
                "peak resident memory of the driver over a large export", rss / mib, workspace_bytes / mib,
                fs::file_size(zip) / mib, s);
    fs::remove_all(ws);
    fs::remove(zip);
}

void memory_of_imports(const fs::path& base) {
    const double mib = 1024.0 * 1024.0;
    std::printf("\npeak resident memory of the driver over one import, each in a fresh workspace and process:\n");
    {
        const fs::path ws = base / "idle-ws";
        fs::create_directories(ws);
        std::printf("  %-60s %8.1f MiB\n", "an idle driver (the workspace chosen, nothing else)",
                    Driver({ws.string()}).finish() / mib);
        fs::remove_all(ws);
    }

    const fs::path big = base / "one-big-entry.zip";
    const std::uint64_t gib = 1ull << 30;
    tf::Project project;
    project.id = "big";
    project.title = "Big";
    project.pattern_ids = {"p"};
    project.created_at = project.updated_at = "2024-05-01T10:00:00+00:00";
    write_zip_with_zeros(big, {{"project.json", tf::rec::to_pretty(project)}, {"patterns/p/meta.json", "{}"}},
                         "patterns/p/big.pdf", gib);
    {
        const fs::path ws = base / "big-ws";
        fs::create_directories(ws);
        const auto t0 = Clock::now();
        const std::uint64_t rss =
            peak_of(ws, "import_project", "{\"filePath\":\"" + big.string() + "\",\"overwriteIds\":[]}");
        const double s = ms_since(t0) / 1000;
        if (fs::file_size(ws / "patterns/p/big.pdf") != gib) tf::bench::die("the 1 GiB entry was not written whole");
        std::printf("  %-60s %8.1f MiB (%.1f s)\n",
                    ("import_project, " + std::to_string(fs::file_size(big) / 1000) + " KB archive, 1 GiB entry")
                        .c_str(),
                    rss / mib, s);
        fs::remove_all(ws);
        fs::remove(big);
    }

    std::mt19937_64 rng(11);
    for (const std::size_t size : {std::size_t{10} << 20, std::size_t{30} << 20}) {
        const fs::path ws = base / "bytes-ws";
        fs::create_directories(ws);
        const std::string text = json_bytes("%PDF-1.7\n" + noise(rng, size - 9));
        const std::uint64_t rss = peak_of(ws, "import_pattern_data",
                                          "{\"title\":\"Sent\",\"filename\":\"sent.pdf\",\"data\":" + text + "}");
        std::printf("  %-60s %8.1f MiB (%.1fx the request's text)\n",
                    ("import_pattern_data, " + std::to_string(size >> 20) + " MiB as " +
                     std::to_string(text.size() >> 20) + " MiB of text")
                        .c_str(),
                    rss / mib, rss / static_cast<double>(text.size()));
        fs::remove_all(ws);
    }

    {
        const fs::path ws = base / "stash-ws";
        fs::create_directories(ws);
        const std::string archive = stash_archive_of(base, 10u << 20);
        const std::string text = json_bytes(archive);
        const std::uint64_t rss = peak_of(ws, "import_stash", "{\"fileBytes\":" + text + "}");
        std::printf("  %-60s %8.1f MiB (%.1fx the request's text)\n",
                    ("import_stash, fileBytes of " + std::to_string(archive.size() / 1000) + " KB as " +
                     std::to_string(text.size() >> 20) + " MiB of text")
                        .c_str(),
                    rss / mib, rss / static_cast<double>(text.size()));
        fs::remove_all(ws);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const fs::path base = tf::bench::make_temp_dir(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path());
    const fs::path ws = base / "ws";
    const std::uint64_t workspace_bytes = make_workspace(ws);
    const fs::path ours = base / "ours.zip", theirs = base / "theirs.zip";

    std::vector<double> export_ms, zip_ms, import_ms, unzip_ms;
    std::uint64_t peak = 0;
    for (int r = 0; r < runs + 1; ++r) {  // the first run warms the page cache and is not counted
        fs::remove(ours);
        fs::remove(theirs);
        Driver exporter({ws.string(), ours.string()});
        auto t0 = Clock::now();
        exporter.ok("export_all_projects", "{}");
        const double e = ms_since(t0);
        const std::uint64_t rss = exporter.finish();

        t0 = Clock::now();
        run_shell("cd " + quoted(ws) + " && zip -q -r -6 -n .pdf:.jpg:.png " + quoted(theirs) + " projects patterns");
        const double z = ms_since(t0);

        const fs::path fresh = base / "fresh", plain = base / "plain";
        fs::remove_all(fresh);
        fs::remove_all(plain);
        fs::create_directories(fresh);
        Driver importer({fresh.string()});
        t0 = Clock::now();
        importer.ok("import_project", "{\"filePath\":\"" + ours.string() + "\",\"overwriteIds\":[]}");
        const double i = ms_since(t0);
        importer.finish();

        t0 = Clock::now();
        run_shell("unzip -q " + quoted(ours) + " -d " + quoted(plain));
        const double u = ms_since(t0);
        if (r == 0) continue;
        export_ms.push_back(e);
        zip_ms.push_back(z);
        import_ms.push_back(i);
        unzip_ms.push_back(u);
        peak = std::max(peak, rss);
    }

    const double mib = 1024.0 * 1024.0;
    const std::uint64_t archive_bytes = fs::file_size(ours);
    std::printf("workspace: %.1f MiB in projects/ and patterns/; archive %.1f MiB (zip -r: %.1f MiB); %d runs\n",
                workspace_bytes / mib, archive_bytes / mib, fs::file_size(theirs) / mib, runs);
    std::printf("%-52s median %8.1f ms\n", "export_all_projects through the driver", median(export_ms));
    std::printf("%-52s median %8.1f ms\n", "zip -r -6 -n .pdf:.jpg:.png", median(zip_ms));
    std::printf("%-52s %.2fx (goal: at most 0.80x)\n", "export / zip", median(export_ms) / median(zip_ms));
    std::printf("%-52s median %8.1f ms\n", "import_project into a fresh workspace", median(import_ms));
    std::printf("%-52s median %8.1f ms\n", "unzip -q into a fresh folder", median(unzip_ms));
    std::printf("%-52s %.2fx\n", "import / unzip", median(import_ms) / median(unzip_ms));
    std::printf("%-52s %.1f MiB (archive %.1f MiB; goal: at most 64 MiB)\n",
                "peak resident memory of the driver over an export", peak / mib, archive_bytes / mib);
    fs::remove_all(ws);
    memory_of_a_large_export(base);
    memory_of_imports(base);
    fs::remove_all(base);
    return 0;
}
