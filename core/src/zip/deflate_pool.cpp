#include "zip/deflate_pool.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace tf::zip::detail {
namespace {

Result<Bytes> fetch_within_limit(const Job& job) {
    TF_TRY_ASSIGN(Bytes bytes, job.fetch());
    if (bytes.size() > kMaxStoredEntryBytes)
        return fail(AppError::io(job.name + " is too large for a zip entry without 64-bit fields (" +
                                 std::to_string(bytes.size()) + " bytes)"));
    return bytes;
}

// Raw Deflate (no zlib header), as a zip entry holds it.
Result<Prepared> deflated(const Job& job) {
    const std::string& name = job.name;
    TF_TRY_ASSIGN(Bytes raw, fetch_within_limit(job));
    Prepared p;
    p.size = raw.size();
    p.crc = static_cast<std::uint32_t>(crc32_z(0, raw.data(), raw.size()));
    p.deflated = true;
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(AppError::zip("Zlib error: cannot start compressing " + name));
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    p.data.resize(deflateBound(&z, raw.size()));
    z.next_in = raw.data();
    z.next_out = p.data.data();
    std::uint64_t in_left = raw.size(), out_left = p.data.size();
    int r;
    do {  // zlib counts in 32 bits
        const uInt in_now = static_cast<uInt>(std::min<std::uint64_t>(in_left, UINT32_MAX));
        const uInt out_now = static_cast<uInt>(std::min<std::uint64_t>(out_left, UINT32_MAX));
        z.avail_in = in_now;
        z.avail_out = out_now;
        r = deflate(&z, in_now == in_left ? Z_FINISH : Z_NO_FLUSH);
        in_left -= in_now - z.avail_in;
        out_left -= out_now - z.avail_out;
    } while (r == Z_OK);
    if (r != Z_STREAM_END) return fail(AppError::zip("Zlib error: cannot compress " + name));
    p.data.resize(p.data.size() - out_left);
    p.data.shrink_to_fit();
    if (p.data.size() > kMaxStoredEntryBytes)
        return fail(AppError::io(name + " is too large for a zip entry without 64-bit fields"));
    return p;
}

}  // namespace

Result<Prepared> stored(const Job& job) {
    TF_TRY_ASSIGN(Bytes bytes, fetch_within_limit(job));
    const std::uint64_t size = bytes.size();
    return Prepared{std::move(bytes), size, 0, false};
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
        stop_ = true;
    }
    changed_.notify_all();
}

Result<Prepared> DeflatePool::take(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[index].has_value(); });
    Result<Prepared> out = std::move(*slots_[index]);
    slots_[index].reset();
    if (out) held_ -= out->data.size();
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
                return stop_ || next_ == order_.size() || (next_ - taken_ < kAhead && held_ < kBudget);
            });
            if (stop_ || next_ == order_.size()) return;
            index = order_[next_++];
        }
        Result<Prepared> got = fail(AppError::io("out of memory"));
        try {
            got = deflated(jobs_[index]);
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
