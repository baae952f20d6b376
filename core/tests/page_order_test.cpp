// Pages of one pattern asked before the first has come back, handed to the
// real decoder workers in the order asked: which come back first, and that
// a worker keeping a document open draws the file as it is now.
#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "decoder/jpeg_frame.hpp"
#include "decoder/requests.hpp"
#include "pdf/render_size.hpp"
#include "pdf_fixtures.hpp"
#include "support.hpp"
#include "task_runtime.hpp"

namespace tf::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

}  // namespace
}  // namespace tf::test
