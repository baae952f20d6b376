/*
 * Prepares zip entries for the writer: small files are read, checksummed and, for Deflate,
 * compressed in memory, while larger ones are handed back open. Workers claim Deflate entries in
 * entry order, run prepare() outside the lock and leave each result in its entry's slot, where
 * take() waits for it. One mutex guards the slots and counters, and one condition variable signals
 * both a filled slot and freed room.
 */
#include "zip/deflate_pool.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "fd_io.hpp"

namespace tf::zip::detail {
namespace {

// Raw Deflate (no zlib header), as a zip entry holds it, of at most a slice.
Result<std::string> deflated(const std::string& name, std::string_view raw) {
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(AppError::zip("Zlib error: cannot start compressing " + name));
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    // deflateBound gives room for the worst case, so a single Z_FINISH call must reach
    // Z_STREAM_END.
    std::string out(deflateBound(&z, static_cast<uLong>(raw.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return fail(AppError::zip("Zlib error: cannot compress " + name));
    out.resize(out.size() - z.avail_out);
    out.shrink_to_fit();  // the pool counts what it holds by size
    return out;
}

}  // namespace

AppError entry_too_large(const std::string& name) {
    return AppError::io(name + " is too large for a zip entry without 64-bit fields");
}

AppError archive_too_large() {
    return AppError::io("the archive would be larger than 4 GiB, more than a zip file without 64-bit fields can hold");
}

Result<Prepared> prepare(const Job& job) {
    TF_TRY_ASSIGN(Fd file, job.open());
    TF_TRY_ASSIGN(const std::uint64_t size, file_size(file.get()));
    if (size > kMaxStoredEntryBytes) return fail(entry_too_large(job.name));
    Prepared p;
    // A file of exactly kSliceBytes (1048576) is still read whole; one byte more is streamed, with
    // size and crc left at 0.
    if (size > kSliceBytes) {
        p.file = std::move(file);
        return p;
    }
    TF_TRY_ASSIGN(std::string raw, read_whole_file(file.get(), kSliceBytes));
    p.size = raw.size();
    p.crc = static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size()));
    if (job.method == Method::Deflate) {
        TF_TRY_ASSIGN(p.data, deflated(job.name, raw));
    } else {
        p.data = std::move(raw);
    }
    return p;
}

DeflatePool::DeflatePool(const std::vector<Job>& jobs, unsigned threads) : jobs_(jobs), slots_(jobs.size()) {
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].method == Method::Deflate) order_.push_back(i);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, order_.size()));
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
}

// The workers are joined as workers_ goes.
DeflatePool::~DeflatePool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a worker between testing the condition and sleeping cannot
        // miss it.
        stop_ = true;
    }
    changed_.notify_all();
}

Result<Prepared> DeflatePool::take(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[index].has_value(); });
    Result<Prepared> out = std::move(*slots_[index]);
    // The slot is emptied, so a second take() of the same index would wait forever.
    slots_[index].reset();
    if (out) held_ -= out->data.size();
    // Failed entries count too, as they also used a place in the window.
    ++taken_;
    lock.unlock();
    changed_.notify_all();
    return out;
}

void DeflatePool::work() {
    for (;;) {
        std::size_t index;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                // With 32 claimed and none taken, workers wait until a take() makes it 31. This
                // cannot deadlock: claims follow entry order, so while a limit blocks, the
                // writer's next entry is already claimed.
                return stop_ || next_ == order_.size() || (next_ - taken_ < kAhead && held_ < kBudget);
            });
            if (stop_ || next_ == order_.size()) return;
            index = order_[next_++];
        }
        // Stands if prepare() runs out of memory, so the slot is still filled and take() wakes
        // with a failure.
        Result<Prepared> got = fail(AppError::io("out of memory"));
        try {
            got = prepare(jobs_[index]);
        } catch (const std::bad_alloc&) {
        }
        {
            std::lock_guard lock(mutex_);
            if (got) held_ += got->data.size();
            slots_[index] = std::move(got);
        }
        changed_.notify_all();
    }
}

}  // namespace tf::zip::detail
