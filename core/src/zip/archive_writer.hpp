#pragma once
// Writing zip archives in memory through libzip: Stored or Deflate (level 6)
// entries, each with its start time in UTC in the DOS date and time fields,
// Unix mode 0o100644, the UTF-8 flag only on names that are not plain ASCII,
// and no 64-bit (Zip64) fields anywhere, so that any unzip tool reads them.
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

// The finished archive. Its bytes come in chunks so that building it never
// copies what is already written: one growing buffer would need up to twice
// the archive's size each time it grew.
class ArchiveBytes {
public:
    std::uint64_t size() const;
    // In order; every chunk but the last is full.
    const std::vector<Bytes>& chunks() const { return chunks_; }
    // One contiguous copy.
    Bytes to_bytes() const;

private:
    friend class ArchiveWriter;
    std::vector<Bytes> chunks_;
};

class ArchiveWriter {
public:
    // The bytes of one entry. libzip writes the whole archive at `finish`,
    // so each entry's bytes are asked for then and dropped once written: an
    // export holds the archive and a few files, not every file at once.
    // Deflate entries are asked for and compressed on worker threads a
    // little ahead of the writing, so a Content may run on any thread. A
    // failure is passed on by `finish` unchanged.
    using Content = std::function<Result<Bytes>()>;

    static Result<ArchiveWriter> create();

    ArchiveWriter(ArchiveWriter&&) noexcept;
    ArchiveWriter& operator=(ArchiveWriter&&) noexcept;
    ~ArchiveWriter();

    // Starts an entry named `name` (relative UTF-8 text, parts joined with
    // "/") dated `started`; a time outside the DOS range (1980 to 2107) is
    // recorded as 1980-01-01 00:00:00. A name already in the archive, an
    // invalid name or a 65536th entry fails with "ZIP error: ...".
    Status add(std::string_view name, Method method, TimePoint started, Content content);

    // Writes every entry and the central directory. Fails with a content's
    // own error, with "IO error: ..." for an entry or archive too large for
    // a zip file without 64-bit fields, or with "ZIP error: ...".
    Result<ArchiveBytes> finish() &&;

private:
    struct Impl;
    explicit ArchiveWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tf::zip
