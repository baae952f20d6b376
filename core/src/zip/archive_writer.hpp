#pragma once
// Writing zip archives front to back, a slice at a time, into an output that
// is never sought back (the archive file, written whole through AtomicFile):
// Stored or Deflate (level 6) entries, each with its start time in UTC in the
// DOS date and time fields, Unix mode 0o100644, the UTF-8 flag only on names
// that are not plain ASCII, and no 64-bit (Zip64) fields anywhere, so that
// any unzip tool reads them.
//
// An entry whose file fits in one slice is read whole first and carries its
// CRC-32 and sizes in its local header. A larger one is written as it is
// read, and its CRC-32 is known only after its data: the local header says
// so (general-purpose bit 3) and a data descriptor follows the data. Readers
// take every entry's sizes from the central directory, which holds them all.
//
// libzip cannot write this way: it seeks back into the output to complete
// each local header, so it would need the whole archive, or the whole entry,
// held where it can seek.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "clock.hpp"
#include "error.hpp"
#include "storage.hpp"

namespace tf::zip {

enum class Method { Stored, Deflate };

inline constexpr int kDeflateLevel = 6;
inline constexpr std::uint32_t kFileMode = 0100644;
// Without 64-bit fields an entry and the whole archive stay below 4 GiB, and
// the end record counts at most 65535 entries.
inline constexpr std::uint64_t kMaxStoredEntryBytes = 0xffffffffu;
inline constexpr std::uint64_t kMaxArchiveEntries = 0xffff;
// What the writer reads from a file, and compresses, at a time.
inline constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

// Where the archive's bytes go, in order; a failure stops the writing and is
// its answer.
using ArchiveSink = std::function<Status(std::string_view bytes)>;

class ArchiveWriter {
public:
    // The file of one entry, opened when the writer comes to it and read a
    // slice at a time from its start. Deflate entries are opened and
    // compressed on worker threads a little ahead of the writing, so a
    // Content may run on any thread. A failure is passed on by `finish`
    // unchanged.
    using Content = std::function<Result<Fd>()>;

    static Result<ArchiveWriter> create();

    ArchiveWriter(ArchiveWriter&&) noexcept;
    ArchiveWriter& operator=(ArchiveWriter&&) noexcept;
    ~ArchiveWriter();

    // Starts an entry named `name` (relative UTF-8 text, parts joined with
    // "/") dated `started`; a time outside the DOS range (1980 to 2107) is
    // recorded as 1980-01-01 00:00:00. Nothing is read yet. A name already
    // in the archive, an invalid name or a 65536th entry fails with
    // "ZIP error: ...". `size` is what the file holds now, where the caller
    // knows it: an entry, or an archive, that it already makes too large for
    // a zip file without 64-bit fields is refused here ("IO error: ..."),
    // before any byte is written, rather than gigabytes later.
    Status add(std::string_view name, Method method, TimePoint started, Content content, std::uint64_t size = 0);

    // Writes every entry, the central directory and the end record into
    // `out`, front to back; gives the archive's size. Fails with a content's
    // own error, with "IO error: ..." for an entry or archive too large for
    // a zip file without 64-bit fields (before the bytes past the limit are
    // written), or with the sink's failure. After a failure what `out` took
    // is no archive.
    Result<std::uint64_t> finish(const ArchiveSink& out) &&;

private:
    struct Impl;
    explicit ArchiveWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tf::zip
