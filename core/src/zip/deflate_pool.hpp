#pragma once
// The Deflate entries of an archive being written, opened and compressed on
// worker threads a little ahead of the writer, which writes the archive
// entry after entry on one thread: the text of notes and annotations is
// most of an export's work.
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

// An entry as added: its file is opened only when the archive is written.
struct Job {
    ArchiveWriter::Content open;
    std::string name;
    Method method;
};

// An entry's file as the writer takes it. One that fits in a slice is read
// whole: `data` holds it as the archive does (compressed already for a
// Deflate entry), with its size and CRC-32. A larger one is left open in
// `file`, read from its start and written a slice at a time.
struct Prepared {
    std::string data;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    Fd file;

    bool streamed() const { return file.ok(); }
};

// Opens the entry's file and, when it fits in a slice, reads (and for a
// Deflate entry compresses) it. A file past what an entry without 64-bit
// fields holds is refused ("IO error: ...") before anything is read.
Result<Prepared> prepare(const Job& job);

// "IO error: <name> is too large for a zip entry without 64-bit fields".
AppError entry_too_large(const std::string& name);
// "IO error: the archive would be larger than 4 GiB, ...".
AppError archive_too_large();

// The workers keep at most kAhead entries and kBudget compressed bytes
// waiting, so the export's memory stays a slice or two per worker and the
// budget, whatever the workspace holds.
class DeflatePool {
public:
    static constexpr std::size_t kAhead = 32;
    static constexpr std::uint64_t kBudget = 16ull << 20;

    // `jobs` is every entry of the archive, by entry index; it must outlive the pool.
    DeflatePool(const std::vector<Job>& jobs, unsigned threads);
    ~DeflatePool();

    // Entry `index` (a Deflate one), prepared; waits for it. The writer asks
    // in entry order.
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
