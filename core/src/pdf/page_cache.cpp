#include "pdf/page_cache.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "base64.hpp"
#include "decoder/jpeg_frame.hpp"
#include "decoder/requests.hpp"
#include "fd_io.hpp"
#include "paths.hpp"
#include "pdf/render_size.hpp"

namespace tf::pdf {
namespace {

// No page at the largest render size comes near this as a JPEG.
constexpr std::size_t kMaxPageJpegBytes = std::size_t{256} << 20;

// The cached page when its file is a whole JPEG; a missing file, a link, a
// FIFO, a folder or a damaged file all count as no page cached.
std::optional<std::string> cached_page(const Storage& storage, const Path& file) {
    auto opened = storage.open_read(file);
    if (!opened) return std::nullopt;
    auto bytes = read_whole_file(opened->get(), kMaxPageJpegBytes);
    if (!bytes) return std::nullopt;
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!decoder::is_whole_jpeg(view)) return std::nullopt;
    return std::move(*bytes);
}

// The answers of one cache folder's rendered pages, in the order the pages
// came back from the decoder. The pool draws a pattern's pages in about the
// order they were asked, but each page's store then takes its own two
// fsyncs, of 10 to 20 ms and varying, and a page answered when its store
// ended would often overtake the one drawn before it. So each page takes its
// turn as its drawing comes back, stores beside the others, and is answered
// once every turn before it has been.
//
// Nobody waits for a turn: an answer whose turn has not come is kept, and
// whoever ends the turn before it posts it to its own executor. That answer
// runs whole before the next is posted, so the caller sees them in turn
// even on a runtime of many threads. Turns are taken in the order drawing
// ends, not asked: an older zoom step drawn after the newest one holds
// nothing back.
class AnswerLine : public std::enable_shared_from_this<AnswerLine> {
public:
    using Answer = std::move_only_function<void()>;

    // A place in the line; dropped unanswered, it passes its turn on.
    class Turn {
    public:
        Turn(std::shared_ptr<AnswerLine> line, std::uint64_t number) : line_(std::move(line)), number_(number) {}
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (line_) line_->in_turn(number_, nullptr, {});
        }
        // Runs `answer` now if every earlier turn has been answered, else in
        // its turn on a task posted to `ex` (which outlives it).
        void answer(Executor& ex, Answer answer) && {
            std::exchange(line_, nullptr)->in_turn(number_, &ex, std::move(answer));
        }

    private:
        std::shared_ptr<AnswerLine> line_;
        std::uint64_t number_;
    };

    Turn take() {
        std::lock_guard lock(mutex_);
        return Turn(shared_from_this(), next_taken_++);
    }

private:
    struct Kept {
        Executor* ex;   // null for a turn passed on unanswered
        Answer answer;
    };

    void in_turn(std::uint64_t number, Executor* ex, Answer answer) {
        std::unique_lock lock(mutex_);
        kept_.emplace(number, Kept{ex, std::move(answer)});
        // Not its turn yet: the one answering before it hands on to it.
        if (number != next_answered_) return;
        hand_on(lock, true);
    }

    // The turn of next_answered_ is kept and nobody runs it: runs it (on
    // this thread if `here`: it is the caller's own), and the ones after it
    // while they are kept, each on its own executor.
    void hand_on(std::unique_lock<std::mutex>& lock, bool here) {
        for (auto it = kept_.find(next_answered_); it != kept_.end(); it = kept_.find(next_answered_)) {
            Kept turn = std::move(it->second);
            kept_.erase(it);
            const bool own = std::exchange(here, false);
            if (!turn.answer) {
                ++next_answered_;
                continue;
            }
            if (own) {
                lock.unlock();
                turn.answer();
                lock.lock();
                ++next_answered_;
                continue;
            }
            // The turn stays this one's until its answer has run: only then
            // is the next one posted.
            lock.unlock();
            turn.ex->post([line = shared_from_this(), answer = std::move(turn.answer)]() mutable {
                answer();
                line->answered();
            });
            return;
        }
    }

    void answered() {
        std::unique_lock lock(mutex_);
        ++next_answered_;
        hand_on(lock, false);
    }

    std::mutex mutex_;
    std::uint64_t next_taken_ = 0;
    std::uint64_t next_answered_ = 0;
    std::map<std::uint64_t, Kept> kept_;
};

// The line of a cache folder, one for all renderings of its pages at once.
// It lives while a page of the folder is being drawn or answered; the
// folder's next page after that starts a new line.
std::shared_ptr<AnswerLine> answer_line_of(const Path& cache_dir) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::weak_ptr<AnswerLine>> lines;
    std::lock_guard lock(mutex);
    std::weak_ptr<AnswerLine>& slot = lines[cache_dir.native()];
    if (auto line = slot.lock()) return line;
    auto line = std::make_shared<AnswerLine>();
    slot = line;
    // Lines no longer used go, so that the map holds the folders in use.
    std::erase_if(lines, [](const auto& entry) { return entry.second.expired(); });
    return line;
}

}  // namespace

Deferred<DataUrl> page_data_url(const Storage& storage, const Path& pdf, const Path& cache_dir,
                                  std::uint32_t page, float scale, std::chrono::steady_clock::time_point asked_at) {
    TF_TRY(storage.create_dir_all(cache_dir));
    // Checked before the cache is looked at: a bad scale falls into bucket 0,
    // which may hold a page rendered at a tiny good scale.
    TF_TRY(check_render_scale(scale));
    const Path file = paths::page_cache_file(cache_dir, page, scale_bucket(scale));
    // Read once; its Base64 is written straight into the answer.
    if (auto hit = cached_page(storage, file)) return DataUrl{"image/jpeg", std::move(*hit)};

    auto opened = storage.open_read(pdf);
    if (!opened) return fail(AppError::not_found("pdf: " + opened.error().detail()));
    // The pattern file names the pages' subject: its pages take turns on the
    // workers a pattern may hold, never on all of them.
    return decoder::page_jpeg(std::move(*opened), page, scale, pdf.native(), asked_at)
        .then([&storage, file, line = answer_line_of(cache_dir)](Result<std::string> jpeg) {
            return Deferred<DataUrl>::later([&storage, file, line, jpeg = std::move(jpeg)](
                                                Executor& ex, Deferred<DataUrl>::Done done) mutable {
                // Taken as the drawing comes back, failed or not, before the
                // store: a failure is answered in its turn and passes it on.
                AnswerLine::Turn turn = line->take();
                Result<DataUrl> stored = [&]() -> Result<DataUrl> {
                    TF_TRY(jpeg);
                    // Replaces whatever stood under the name (a link is
                    // replaced, never written through); two renderings of
                    // one page each store a whole file.
                    TF_TRY(storage.write_atomic(file, *jpeg));
                    return DataUrl{"image/jpeg", std::move(*jpeg)};
                }();
                std::move(turn).answer(ex, [done = std::move(done), stored = std::move(stored)]() mutable {
                    done(std::move(stored));
                });
            });
        });
}

}  // namespace tf::pdf
