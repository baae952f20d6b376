#pragma once
// The Deflate entries of an archive being written, compressed on worker
// threads a little ahead of libzip, which writes the archive entry after
// entry on one thread: the text of notes and annotations is most of an
// export's work.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zip/archive_writer.hpp"

namespace tf::zip::detail {

// An entry as added: its bytes are fetched only when the archive is written.
struct Job {
    ArchiveWriter::Content fetch;
    std::string name;
    Method method;
};

// An entry's bytes as libzip copies them: a Deflate entry compressed
// already, with its CRC-32 and size, a Stored one as it is.
struct Prepared {
    Bytes data;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool deflated = false;
};

// A Stored entry's bytes, refused ("IO error: ...") past what an entry
// without 64-bit fields holds.
Result<Prepared> stored(const Job& job);

// The workers keep at most kAhead entries and kBudget compressed bytes
// waiting, so the export's memory stays the archive, a file per worker and
// the budget.
class DeflatePool {
public:
    static constexpr std::size_t kAhead = 32;
    static constexpr std::uint64_t kBudget = 16ull << 20;

    // `jobs` is every entry of the archive, by entry index; it must outlive the pool.
    DeflatePool(const std::vector<Job>& jobs, unsigned threads);
    ~DeflatePool();

    // Entry `index` (a Deflate one), compressed; waits for it. libzip asks in
    // entry order.
    Result<Prepared> take(std::size_t index);

private:
    void work();

    const std::vector<Job>& jobs_;
    std::vector<std::size_t> order_;  // the Deflate entries
    std::vector<std::optional<Result<Prepared>>> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0, taken_ = 0;  // in order_
    std::uint64_t held_ = 0;
    bool stop_ = false;
    std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace tf::zip::detail
