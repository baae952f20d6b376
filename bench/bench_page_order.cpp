// Pages of one pattern asked before the first has come back, as a reader
// asks them, through the dispatcher with every page's cache file removed
// before each round:
//   - a zoom drag: page 1 at ten scales, 1.5 to 2.4, sent 30 ms apart (the
//     slider moved over ten steps into a chart); the last step's answer,
//     counted from when it was sent, against one render of that page alone
//     at a scale as large. Every round draws at scales of its own (1.51 to
//     2.41 in the second, and so on): text drawn again at a scale it was
//     drawn at before costs a third of its first drawing;
//   - a book read at once: the first 30 pages (or all, if fewer) at scale
//     1.5 sent together, to the last answer, against `pdftoppm -jpeg -r 144`
//     (Debian poppler-utils) drawing the same pages in one process, and the
//     order the answers came in;
//   - ten pages sent together: where the first one sent came among the
//     answers;
//   - the decoder workers' memory: the most they held together while the
//     book was drawn, and what they hold once it is answered.
// On a generated 30-page chart and on each PDF named on the command line
// (default: the Debian manuals below that are installed). Rounds alternate
// with pdftoppm, so a busy spell of the machine hits both.
// Run: build/bench/bench_page_order [rounds] [pdf...]
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "chart_pdf.hpp"
#include "harness.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tf::bench::die;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Answers of commands sent without waiting, with when each came.
class Inbox {
public:
    explicit Inbox(tf::App& app) : app_(app) {}

    // Sends one command; returns its number in this round.
    std::size_t send(std::string_view cmd, std::string args) {
        std::size_t k;
        {
            std::lock_guard lock(mutex_);
            k = sent_.size();
            sent_.push_back(Clock::now());
            came_.emplace_back();
        }
        app_.dispatch_command(cmd, std::move(args), [this, k](tf::Answer a) {
            if (!a.ok) die("a page failed: " + a.json.substr(0, 200));
            std::lock_guard lock(mutex_);
            came_[k] = Clock::now();
            order_.push_back(k);
            changed_.notify_all();
        });
        return k;
    }
    void wait_all() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return order_.size() == sent_.size(); });
    }
    Clock::time_point sent(std::size_t k) const { return sent_[k]; }
    Clock::time_point came(std::size_t k) const { return came_[k]; }
    const std::vector<std::size_t>& order() const { return order_; }

private:
    tf::App& app_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> sent_, came_;
    std::vector<std::size_t> order_;
};

// The resident memory of every decoder worker of this process, added up.
std::uint64_t workers_rss() {
    std::uint64_t total = 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm, state;
        pid_t parent = 0;
        if (!(stat >> pid >> comm >> state >> parent) || parent != ::getpid() || comm != "(tallyfold-decod)") continue;
        std::ifstream statm(e.path() / "statm");
        std::uint64_t size = 0, resident = 0;
        if (statm >> size >> resident) total += resident * static_cast<std::uint64_t>(page);
    }
    return total;
}

// The most workers_rss() saw while it ran.
class MemoryPeak {
public:
    MemoryPeak()
        : thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  peak_ = std::max<std::uint64_t>(peak_, workers_rss());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    std::uint64_t stop() {
        thread_.request_stop();
        thread_.join();
        return peak_;
    }

private:
    std::atomic<std::uint64_t> peak_{0};
    std::jthread thread_;
};

std::string render_args(const std::string& id, int page, double scale) {
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", scale);
    return R"({"patternId":")" + id + R"(","page":)" + std::to_string(page) + R"(,"scale":)" + s + "}";
}

std::string ordinal(std::size_t n) {
    const char* suffix = n == 1 ? "st" : n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

struct Document {
    std::string name;
    fs::path file;
    std::string id;  // the pattern it was imported as
    int pages = 0;
};

// Imported as a person picks it, so the page count is the one the import stores.
Document import(tf::App& app, tf::ScriptedDialogs& dialogs, std::string name, const fs::path& file) {
    dialogs.pick(file);
    std::promise<tf::Answer> imported;
    app.dispatch_command("import_pattern", R"({"title":"bench"})", [&](tf::Answer a) { imported.set_value(a); });
    const tf::Answer meta = imported.get_future().get();
    const auto count = meta.json.find("\"page_count\":");
    if (!meta.ok || count == std::string::npos) die("cannot import " + file.string() + ": " + meta.json);
    const int pages = std::atoi(meta.json.c_str() + count + 13);
    if (pages <= 0) die(file.string() + " has no page count");
    return {std::move(name), file, meta.json.substr(meta.json.find("\"id\":\"") + 6, 36), pages};
}

void measure(tf::App& app, const fs::path& root, const Document& doc, int rounds) {
    const std::string& id = doc.id;
    const fs::path cache = root / "patterns" / id / "_cache";
    const int book = std::min(doc.pages, 30);
    const int zoom_page = std::min(1, doc.pages - 1);

    std::vector<double> drag_last_ms, one_render_ms, book_ms, pdftoppm_ms, first_rank;
    std::vector<double> peak_mb, idle_mb;
    std::vector<std::size_t> first_book_order;
    for (int r = 0; r < rounds; ++r) {
        // The zoom drag, then the last scale alone.
        const double shift = 0.01 * r;
        fs::remove_all(cache);
        {
            Inbox inbox(app);
            const auto start = Clock::now();
            for (int k = 0; k < 10; ++k) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(30 * k));
                inbox.send("render_pdf_page", render_args(id, zoom_page, 1.5 + 0.1 * k + shift));
            }
            inbox.wait_all();
            drag_last_ms.push_back(ms_between(inbox.sent(9), inbox.came(9)));
        }
        fs::remove_all(cache);
        {
            Inbox inbox(app);
            inbox.send("render_pdf_page", render_args(id, zoom_page, 2.405 + shift));
            inbox.wait_all();
            one_render_ms.push_back(ms_between(inbox.sent(0), inbox.came(0)));
        }

        // The book, its memory, and pdftoppm's.
        fs::remove_all(cache);
        {
            MemoryPeak peak;
            Inbox inbox(app);
            for (int p = 0; p < book; ++p) inbox.send("render_pdf_page", render_args(id, p, 1.5));
            inbox.wait_all();
            peak_mb.push_back(peak.stop() / 1e6);
            Clock::time_point last = inbox.came(0);
            for (int p = 0; p < book; ++p) last = std::max(last, inbox.came(p));
            book_ms.push_back(ms_between(inbox.sent(0), last));
            if (r == 0) first_book_order = inbox.order();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        idle_mb.push_back(workers_rss() / 1e6);
        pdftoppm_ms.push_back(tf::bench::time_us([&] {
                                  tf::bench::run_tool({"pdftoppm", "-jpeg", "-r", "144", "-f", "1", "-l",
                                                       std::to_string(book), doc.file.string(),
                                                       (root / "pdftoppm").string()},
                                                      "Debian poppler-utils");
                              }) /
                              1e3);
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().starts_with("pdftoppm")) fs::remove(e.path());

        // Ten pages together.
        fs::remove_all(cache);
        {
            Inbox inbox(app);
            const int ten = std::min(doc.pages, 10);
            for (int p = 0; p < ten; ++p) inbox.send("render_pdf_page", render_args(id, p, 1.0));
            inbox.wait_all();
            const auto& order = inbox.order();
            first_rank.push_back(static_cast<double>(std::ranges::find(order, 0u) - order.begin() + 1));
        }
    }

    using tf::bench::median;
    std::printf("\n%s: %d pages, %.0f KB; %d rounds\n", doc.name.c_str(), doc.pages, fs::file_size(doc.file) / 1e3,
                rounds);
    const double drag = median(drag_last_ms), one = median(one_render_ms);
    std::printf("  %-58s median %7.1f ms\n", "zoom drag: last of ten steps 30 ms apart, from its sending", drag);
    std::printf("  %-58s median %7.1f ms\n", "one render of that page and scale alone", one);
    std::printf("  %-58s %.2fx one render (goal: 2x at most)\n", "last zoom step", drag / one);
    const double all = median(book_ms), reference = median(pdftoppm_ms);
    std::printf("  %-58s median %7.1f ms\n", ("book: " + std::to_string(book) + " pages at scale 1.5 sent together").c_str(),
                all);
    std::printf("  %-58s median %7.1f ms\n",
                ("pdftoppm -jpeg -r 144 -f 1 -l " + std::to_string(book) + " (one process)").c_str(), reference);
    std::printf("  %-58s %.2fx pdftoppm (goal: 1.0x at most)\n", "book", all / reference);
    std::printf("  %-58s [", "book: pages in the order answered (first round)");
    for (std::size_t k = 0; k < first_book_order.size(); ++k)
        std::printf("%s%zu", k ? "," : "", first_book_order[k]);
    std::printf("]\n");
    std::string ranks;
    for (double rank : first_rank) ranks += (ranks.empty() ? "" : " ") + ordinal(static_cast<std::size_t>(rank));
    std::printf("  %-58s %s (goal: 1st or 2nd)\n", "ten pages sent together: the first one sent came", ranks.c_str());
    std::printf("  %-58s median %7.1f MB   max %7.1f MB\n", "workers' resident memory at most, during the book",
                median(peak_mb), *std::ranges::max_element(peak_mb));
    std::printf("  %-58s median %7.1f MB\n", "workers' resident memory once the book is answered", median(idle_mb));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<fs::path> named;
    for (int k = 2; k < argc; ++k) named.emplace_back(argv[k]);
    if (named.empty())
        for (const char* manual : {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                   "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
                                   "/usr/share/doc/gnuplot/gnuplot.pdf", "/usr/share/doc/asymptote/asymptote.pdf"})
            if (fs::exists(manual)) named.emplace_back(manual);

    const fs::path root = tf::bench::make_temp_dir(fs::temp_directory_path());
    auto dialogs = std::make_shared<tf::ScriptedDialogs>();
    tf::App app(dialogs);
    tf::bench::open_new_workspace(app, root);

    std::vector<Document> docs;
    const fs::path chart = root / "chart.pdf";
    tf::bench::write_chart_pdf(chart, 30);
    docs.push_back(import(app, *dialogs, "generated US Letter chart", chart));
    for (const fs::path& file : named) docs.push_back(import(app, *dialogs, file.filename().string(), file));
    std::printf("Pages of one pattern asked before the first answered; every cache file removed before each round\n");
    for (const Document& doc : docs) measure(app, root, doc, rounds);
    fs::remove_all(root);
    return 0;
}
