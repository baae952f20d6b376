// Pages of one pattern asked before the first has come back, handed to the
// real decoder workers in the order asked: which come back first, that a
// worker keeping a document open draws the file as it is now, and that the
// caller of render_pdf_page is answered in the order the drawings came back,
// however long each page's store takes.
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "decoder/jpeg_frame.hpp"
#include "decoder/requests.hpp"
#include "json/value.hpp"
#include "paths.hpp"
#include "pdf/render_size.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"
#include "task_runtime.hpp"
#include "transfer_fixture.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

Fd open_file(const Path& p) { return Fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }

// Pages handed over one after the other from this thread, as a pattern's
// requests reach the pool; the answers in the order they came.
class Pages {
public:
    // Hands over `page` at `scale`; its number among those handed over.
    std::size_t ask(const Path& pdf, std::uint32_t page, float scale) {
        const std::size_t k = answers_.size();
        answers_.emplace_back();
        decoder::page_jpeg(open_file(pdf), page, scale, pdf.native(), Clock::now())
            .start(runtime_, [this, k](Result<std::string> jpeg) {
                std::lock_guard lock(mutex_);
                answers_[k] = std::move(jpeg);
                order_.push_back(k);
                came_.notify_all();
            });
        return k;
    }
    // The numbers of the requests in the order they were answered.
    std::vector<std::size_t> order() {
        std::unique_lock lock(mutex_);
        came_.wait(lock, [&] { return order_.size() == answers_.size(); });
        return order_;
    }
    const Result<std::string>& answer(std::size_t k) const { return *answers_[k]; }

private:
    TaskRuntime runtime_{2};
    std::mutex mutex_;
    std::condition_variable came_;
    std::vector<std::optional<Result<std::string>>> answers_;
    std::vector<std::size_t> order_;
};

std::size_t place_of(const std::vector<std::size_t>& order, std::size_t k) {
    return static_cast<std::size_t>(std::ranges::find(order, k) - order.begin());
}

std::uint32_t jpeg_width(const std::string& jpeg) {
    const auto frame = decoder::read_jpeg_frame(
        std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    return frame ? frame->width : 0;
}

TEST(PageOrder, PagesAskedTogetherComeBackInAboutTheOrderAsked) {
    TempDir dir;
    const Path pdf = dir / "book.pdf";
    write_grid_pages(pdf, 10);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Pages pages;
        for (std::uint32_t page = 0; page < 10; ++page) pages.ask(pdf, page, 1.0f);
        const auto order = pages.order();
        // Each page is overtaken by one asked after it at most, and overtakes
        // one asked before it at most: the first asked is first or second.
        for (std::size_t page = 0; page < 10; ++page) {
            ASSERT_TRUE(pages.answer(page)) << pages.answer(page).error().text();
            const std::size_t place = place_of(order, page);
            EXPECT_LE(place, page + 1) << "page " << page;
            EXPECT_GE(place + 1, page) << "page " << page;
        }
    }
}

TEST(PageOrder, TheLastZoomStepIsDrawnBeforeTheStepsItCameAfter) {
    TempDir dir;
    const Path pdf = dir / "chart.pdf";
    write_grid_pages(pdf, 1);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Pages pages;
        std::vector<float> scales;
        for (int step = 0; step < 10; ++step) scales.push_back(1.0f + 0.1f * static_cast<float>(step));
        for (float scale : scales) pages.ask(pdf, 0, scale);
        const auto order = pages.order();
        // Two steps at most were drawing when the last came; every other
        // step waits until the last has been drawn.
        EXPECT_LE(place_of(order, 9), 2u);
        // Every step is still answered, each at its own scale.
        for (std::size_t step = 0; step < scales.size(); ++step) {
            ASSERT_TRUE(pages.answer(step)) << pages.answer(step).error().text();
            EXPECT_EQ(jpeg_width(*pages.answer(step)),
                      static_cast<std::uint32_t>(pdf::render_size(612, 792, scales[step]).width))
                << "step " << step;
        }
    }
}

// A worker keeps the document it last opened for the next page of the same
// file, and a file changed or replaced meanwhile is drawn as it is now.
TEST(PageOrder, AKeptDocumentIsTheFileAsItIsNow) {
    TempDir dir;
    // Two pages of the same length, a red square and a blue one.
    const std::string red = one_page_pdf("0 0 612 792", "", "1 0 0 rg 72 648 72 72 re f");
    const std::string blue = one_page_pdf("0 0 612 792", "", "0 0 1 rg 72 648 72 72 re f");
    ASSERT_EQ(red.size(), blue.size());
    auto drawn = [](const Path& file, float scale) {
        auto jpeg = decoder::page_jpeg(open_file(file), 0, scale, file.native(), Clock::now()).wait();
        EXPECT_TRUE(jpeg) << jpeg.error().text();
        return jpeg ? *jpeg : std::string();
    };
    spit(dir / "red.pdf", red);
    spit(dir / "blue.pdf", blue);
    const std::string red_page = drawn(dir / "red.pdf", 1.0f), blue_page = drawn(dir / "blue.pdf", 1.0f);
    ASSERT_NE(red_page, blue_page);

    // A file last changed a moment ago is never kept (its change time could
    // still stay the same through another change): these waits let the
    // worker keep the file, so that what follows meets the kept document.
    const Path pattern = dir / "pattern.pdf";
    spit(pattern, red);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(drawn(pattern, 1.0f), red_page);
    EXPECT_EQ(drawn(pattern, 1.0f), red_page);

    // Replaced by another file under its name.
    spit(dir / "incoming.pdf", blue);
    std::filesystem::rename(dir / "incoming.pdf", pattern);
    EXPECT_EQ(drawn(pattern, 1.0f), blue_page) << "replaced";
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(drawn(pattern, 1.0f), blue_page);

    // Written over in place, the same length, the same file.
    spit(pattern, red);
    EXPECT_EQ(drawn(pattern, 1.0f), red_page) << "written over";
}

// The workspace's disk, where the store of a file named in hold() waits
// until the test lets it go, and fails if told to. Every wait gives up
// after a long while, so that a fault shows as a failed expectation, never
// as a test that hangs.
class HeldStores final : public DiskStorage {
public:
    explicit HeldStores(Path root) : DiskStorage(std::move(root)) {}

    // The store of `file` waits until `until` holds (asked under the
    // storage's own lock: it may ask stored()), then fails with a full disk
    // if `fails`.
    void hold(const Path& file, std::function<bool()> until, bool fails = false) {
        std::lock_guard lock(mutex_);
        held_[file] = {std::move(until), fails};
    }
    // Another store has ended, or the test changed what a hold waits for.
    void look_again() {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    bool stored(const Path& file) const { return stored_.contains(file); }
    // Whether the store of `file` has begun.
    bool wait_entered(const Path& file) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGiveUp, [&] { return entered_.contains(file); });
    }

    Status write_atomic(const Path& p, std::string_view bytes) const override {
        bool fails = false;
        {
            std::unique_lock lock(mutex_);
            entered_.insert(p);
            changed_.notify_all();
            if (auto held = held_.find(p); held != held_.end()) {
                changed_.wait_for(lock, kGiveUp, [&] { return held->second.until(); });
                fails = held->second.fails;
            }
        }
        Status done = fails ? Status(fail(AppError::io_errno(ENOSPC))) : DiskStorage::write_atomic(p, bytes);
        std::lock_guard lock(mutex_);
        stored_.insert(p);
        changed_.notify_all();
        return done;
    }

private:
    static constexpr std::chrono::seconds kGiveUp{60};
    struct Hold {
        std::function<bool()> until;
        bool fails;
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<Path, Hold> held_;
    mutable std::set<Path> entered_, stored_;
};

std::string cache_name(std::uint32_t page) {
    return paths::page_cache_file({}, page, pdf::scale_bucket(1.0f)).filename().string();
}

// Patterns imported into a workspace whose stores can be held, and pages of
// them asked through the dispatcher, with the answers in the order they
// came.
class AnswerOrder : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        write_grid_pages(dir / "book.pdf", 4);
        app.state().replace(root(), given(stores));
    }

    std::string import() {
        const Answer a = call("import_pattern_data",
                              R"({"title":"t","filename":"book.pdf","data":)" + json_bytes(slurp(dir / "book.pdf")) + "}");
        EXPECT_TRUE(a.ok) << a.json;
        return json::parse(a.json).value().find("id")->as_string();
    }
    // Asks for `page` of `pattern` at scale 1; its answer is listed as `who`,
    // with its error text if it failed.
    void ask(const std::string& pattern, std::uint32_t page, std::string who) {
        const std::string args = R"({"patternId":")" + pattern + R"(","page":)" + std::to_string(page) +
                                 R"(,"scale":1})";
        ASSERT_TRUE(app.dispatch_command("render_pdf_page", args, [this, who = std::move(who)](Answer a) {
            {
                std::lock_guard lock(mutex);
                answered.push_back(a.ok ? who : who + ": " + json::parse(a.json).value().as_string());
            }
            stores->look_again();
        }));
    }
    bool was_answered(const std::string& who) {
        std::lock_guard lock(mutex);
        return std::ranges::find(answered, who) != answered.end();
    }
    fs::path cached(const std::string& pattern, std::uint32_t page) const {
        return root() / "patterns" / pattern / "_cache" / cache_name(page);
    }

    std::shared_ptr<HeldStores> stores = std::make_shared<HeldStores>(root());
    std::mutex mutex;
    std::vector<std::string> answered;
    // Last: it finishes its answers before what they reach is gone.
    App app{std::make_shared<ScriptedDialogs>()};
};

// Each page is asked once the one before it has come back from its worker,
// so the order the drawings came back in is known; the stores are then let
// go last page first. The answers still come in the order drawn, a failed
// store answered in its turn with no file left under its name.
TEST_F(AnswerOrder, PagesAreAnsweredInTheOrderTheyCameBackWhateverTheirStoresTake) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> failing;  // the page whose store fails
    };
    const Case cases[] = {{"every store works", std::nullopt}, {"the first page's store fails", 0},
                          {"the middle page's store fails", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pattern = import();
        answered.clear();
        // Page 0's store waits for page 1's to end, page 1's for page 2's.
        for (std::uint32_t page : {0u, 1u})
            stores->hold(
                cached(pattern, page), [this, next = cached(pattern, page + 1)] { return stores->stored(next); },
                c.failing == page);
        for (std::uint32_t page : {0u, 1u, 2u}) {
            ask(pattern, page, "page " + std::to_string(page));
            ASSERT_TRUE(stores->wait_entered(cached(pattern, page))) << "page " << page << " came back";
        }
        app.wait_idle();
        std::vector<std::string> expected;
        for (std::uint32_t page : {0u, 1u, 2u})
            expected.push_back("page " + std::to_string(page) +
                               (c.failing == page ? ": IO error: No space left on device (os error 28)" : ""));
        EXPECT_EQ(answered, expected);
        for (std::uint32_t page : {0u, 1u, 2u})
            EXPECT_EQ(fs::exists(cached(pattern, page)), c.failing != page) << "page " << page;
    }
}

// While a page's store is held, a page of its pattern answered from the
// cache and a page of another pattern are answered: neither takes a turn
// behind it.
TEST_F(AnswerOrder, AHeldStoreHoldsNoCachedPageAndNoOtherPattern) {
    const std::string held = import(), other = import();
    ask(held, 1, "cached page");
    app.wait_idle();
    answered.clear();
    stores->hold(cached(held, 0), [this] {
        std::lock_guard lock(mutex);
        return answered.size() == 2;
    });
    ask(held, 0, "held page");
    ASSERT_TRUE(stores->wait_entered(cached(held, 0)));
    ask(held, 1, "cached page");
    ask(other, 0, "other pattern");
    app.wait_idle();
    ASSERT_EQ(answered.size(), 3u);
    EXPECT_EQ(answered.back(), "held page");
}

}  // namespace
}  // namespace tf::test
