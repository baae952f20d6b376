#pragma once
// Reading zip archives, held in memory or read from a file where they lie:
// the central directory in its own order with each name's bytes exactly as
// stored, entries opened one at a time and read a slice at a time, so that
// no entry is ever held whole unless its reader asks for that. libzip finds
// the end records (the 64-bit ones too)
// and reads Stored, Deflate and BZIP2 entries; Deflate64, LZMA, Zstandard
// and XZ entries are taken raw through libzip and decoded here. Every entry
// read is checked against its declared size and CRC-32.
//
// Two kinds of failure are kept apart on purpose: an entry that cannot be
// opened (encrypted, an unknown method, a damaged local header) fails
// `open_entry` with "ZIP error: ..."; one that fails while it is read (a
// corrupt stream, a CRC-32 mismatch, more or less data than declared, a size
// too large to hold) fails `read_to` and `read` with "IO error: ...".
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "storage.hpp"

struct zip;
struct zip_file;

namespace tf::zip {

// No archive that this program writes reaches either size: its archives
// carry no 64-bit fields, so they end below 4 GiB, and a pattern or photo
// file of a gigabyte is far beyond any real one. Larger claims come from
// damaged or hostile archives and are refused before anything is read.
inline constexpr std::uint64_t kMaxArchiveBytes = 4ull << 30;
inline constexpr std::uint64_t kMaxEntryBytes = 1ull << 30;
// An import writes what an archive's entries hold to disk, so their sizes
// together are bounded too: by no more than Deflate's own best ratio (1032
// to 1) over the archive's size, or a flat allowance for small archives.
// Projects and photos come nowhere near; a few kilobytes that claim
// gigabytes are a bomb.
inline constexpr std::uint64_t kMaxExpansionRatio = 1032;
inline constexpr std::uint64_t kExpansionAllowance = 256ull << 20;

struct Entry {
    std::string name;  // the stored bytes: not checked as UTF-8, and a NUL stays in
    std::uint16_t method = 0;
    std::uint64_t size = 0;  // declared uncompressed size
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
    bool encrypted = false;
};

class ArchiveReader;

// Takes an entry's bytes as they are decoded, a slice at a time; its failure
// stops the read and is the read's answer.
using ChunkSink = std::function<Status(std::span<const std::uint8_t>)>;

// An entry ready to be read; it must not outlive its reader.
class OpenEntry {
public:
    OpenEntry(OpenEntry&&) noexcept;
    OpenEntry& operator=(OpenEntry&&) noexcept;
    ~OpenEntry();

    const Entry& entry() const { return *entry_; }
    // The entry's bytes, handed to `sink` in slices of at most 1 MiB. The
    // size and the CRC-32 can only be checked at the end, so what the sink
    // took counts only when the call succeeds: a sink that writes a file
    // puts it in place after that (an AtomicFile's commit). Failure: the
    // sink's own, or "IO error: ..." for the entry's.
    Status read_to(const ChunkSink& sink) &&;
    // The entry's bytes, whole. Failure: "IO error: ...".
    Result<Bytes> read() &&;

private:
    friend class ArchiveReader;
    enum class Decoder { Libzip, Deflate64, Lzma, Zstd, Xz };
    OpenEntry(const Entry& e, ::zip_file* f, Decoder d) : entry_(&e), file_(f), decoder_(d) {}

    const Entry* entry_;
    ::zip_file* file_;
    Decoder decoder_;
};

class ArchiveReader {
public:
    // Locates the end records and reads the central directory. Failure
    // (empty or not a zip archive, damaged directory, over kMaxArchiveBytes):
    // "ZIP error: ...".
    static Result<ArchiveReader> open(Bytes archive);
    // The same for an archive file open for reading (a regular file, see
    // Storage::open_read), read where it lies; failing reads of it are
    // "IO error: ...".
    static Result<ArchiveReader> open(Fd file);

    ArchiveReader(ArchiveReader&&) noexcept;
    ArchiveReader& operator=(ArchiveReader&&) noexcept;
    ~ArchiveReader();

    // In central-directory order.
    const std::vector<Entry>& entries() const;
    // The first entry named exactly `name`, byte for byte.
    std::optional<std::size_t> find(std::string_view name) const;
    // Failure (encrypted, unsupported method, damaged local header): "ZIP error: ...".
    Result<OpenEntry> open_entry(std::size_t index) const;
    // Refuses an archive whose entries declare more bytes in all than
    // kMaxExpansionRatio and kExpansionAllowance let it ("ZIP error: ...");
    // to be asked before anything of it is written.
    Status check_expansion() const;

private:
    struct Impl;
    static Result<ArchiveReader> open_impl(std::unique_ptr<Impl> impl);
    explicit ArchiveReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tf::zip
