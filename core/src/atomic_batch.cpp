// Atomic replacements put in place on a few threads at once: a flush waits
// for the disk, and the disk takes flushes that arrive together in one go,
// so several in flight cost little more than one.
#include <fcntl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "storage.hpp"

namespace tf {
namespace {

constexpr unsigned kPlacers = 4;
// Files written and waiting for a placer; each holds two descriptors.
constexpr std::size_t kWaiting = 16;

struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};

}  // namespace

struct AtomicBatch::Shared {
    std::mutex m;
    std::condition_variable work;  // a file waits, or the batch ends
    std::condition_variable room;  // a file was taken or placed
    std::deque<AtomicFile> waiting;
    std::size_t placing = 0;
    bool ending = false;
    std::optional<AppError> failure;
    // One descriptor of each folder that files were put into, flushed by finish().
    std::vector<std::pair<FolderId, Fd>> folders;
    std::vector<std::thread> placers;
};

// Without placers, commit() places each file itself, in turn.
AtomicBatch::AtomicBatch(Order order) : shared_(std::make_unique<Shared>()) {
    const unsigned placers = order == Order::Committed ? 0 : kPlacers;
    for (unsigned k = 0; k < placers; ++k) {
        try {
            shared_->placers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer placers; with none, commit() places the file itself
        }
    }
}

AtomicBatch::~AtomicBatch() {
    {
        std::lock_guard lock(shared_->m);
        shared_->ending = true;
    }
    shared_->work.notify_all();
    for (std::thread& t : shared_->placers) t.join();
}

// Puts the file in place and notes its folder; called without the lock held.
Status AtomicBatch::place(AtomicFile& file) {
    TF_TRY(file.place());
    struct stat st {};
    if (::fstat(file.folder(), &st) != 0) return fail(AppError::io_errno(errno));
    const FolderId id{st.st_dev, st.st_ino};
    std::lock_guard lock(shared_->m);
    for (const auto& [known, fd] : shared_->folders)
        if (known == id) return {};
    Fd folder(::fcntl(file.folder(), F_DUPFD_CLOEXEC, 0));
    if (!folder.ok()) return fail(AppError::io_errno(errno));
    shared_->folders.emplace_back(id, std::move(folder));
    return {};
}

void AtomicBatch::work() {
    Shared& s = *shared_;
    for (;;) {
        std::unique_lock lock(s.m);
        s.work.wait(lock, [&] { return s.ending || !s.waiting.empty(); });
        if (s.waiting.empty()) return;
        AtomicFile file = std::move(s.waiting.front());
        s.waiting.pop_front();
        const bool failed_before = s.failure.has_value();
        ++s.placing;
        lock.unlock();
        s.room.notify_all();
        // After a failure the rest are dropped, their temporaries with them.
        Status placed = failed_before ? Status{} : place(file);
        lock.lock();
        if (!placed && !s.failure) s.failure = std::move(placed).error();
        --s.placing;
        lock.unlock();
        s.room.notify_all();
    }
}

Status AtomicBatch::commit(AtomicFile file) {
    Shared& s = *shared_;
    if (s.placers.empty()) return place(file);
    std::unique_lock lock(s.m);
    s.room.wait(lock, [&] { return s.failure || s.waiting.size() < kWaiting; });
    if (s.failure) return fail(*s.failure);
    s.waiting.push_back(std::move(file));
    lock.unlock();
    s.work.notify_one();
    return {};
}

Status AtomicBatch::finish() {
    Shared& s = *shared_;
    std::unique_lock lock(s.m);
    s.room.wait(lock, [&] { return s.waiting.empty() && s.placing == 0; });
    if (s.failure) return fail(*s.failure);
    for (const auto& [id, folder] : s.folders) TF_TRY(sync_folder(folder.get()));
    s.folders.clear();
    return {};
}

}  // namespace tf
