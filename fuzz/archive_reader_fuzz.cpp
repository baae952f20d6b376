// Any bytes given to the archive reader: opening, listing, the name check and
// reading every entry must answer a value or an error, never crash, hang or
// take memory without bound.
#include <cstddef>
#include <cstdint>

#include "zip/archive_reader.hpp"
#include "zip/entry_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = tf::zip::ArchiveReader::open(tf::Bytes(data, data + size));
    if (!reader) return 0;
    (void)reader->check_expansion();
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
        const auto& entry = reader->entries()[i];
        (void)tf::zip::is_safe_entry_name(entry.name);
        (void)reader->find(entry.name);
        auto open = reader->open_entry(i);
        if (!open) continue;
        auto bytes = std::move(*open).read();
        if (bytes && bytes->size() != entry.size) __builtin_trap();
    }
    return 0;
}
