// Any bytes given to the archive reader: opening, listing, the name check and
// reading every entry must answer a value or an error, never crash, hang or
// take memory without bound. The same bytes opened from memory and from a
// file must both open or both fail, with the same directory; an entry read
// in slices must come to exactly its declared size, or fail.
// fuzz dictionary: zip.dict
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "zip/archive_reader.hpp"
#include "zip/entry_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto held = tf::zip::ArchiveReader::open(tf::Bytes(data, data + size));
    tf::Fd file(::memfd_create("archive", MFD_CLOEXEC));
    if (!file.ok() || !tf::write_all(file.get(), {reinterpret_cast<const char*>(data), size})) __builtin_trap();
    auto reader = tf::zip::ArchiveReader::open(std::move(file));
    if (held.has_value() != reader.has_value()) __builtin_trap();
    if (!reader) return 0;
    if (reader->entries().size() != held->entries().size()) __builtin_trap();
    (void)reader->check_expansion();
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
        const auto& entry = reader->entries()[i];
        if (entry.name != held->entries()[i].name) __builtin_trap();
        (void)tf::zip::is_safe_entry_name(entry.name);
        (void)reader->find(entry.name);
        auto open = reader->open_entry(i);
        if (!open) continue;
        std::uint64_t got = 0;
        auto read = std::move(*open).read_to([&](std::span<const std::uint8_t> piece) -> tf::Status {
            got += piece.size();
            if (got > entry.size) __builtin_trap();
            return {};
        });
        if (read && got != entry.size) __builtin_trap();
    }
    return 0;
}
