#pragma once
// patterns/<id>/meta.json: what the library knows of one stored pattern file.
// Written once by the import and never changed afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.hpp"

namespace tf {

struct PatternMeta {
    std::int32_t version = 1;
    std::string id;        // the name of the pattern's folder
    std::string title;     // as the user typed it, untrimmed
    std::string filename;  // the pattern file inside the folder
    std::string file_type;  // "pdf" or "image"; read as any text
    // Counted at import from the desktop; none for images, for bytes sent by
    // the interface, and when the engine could not count.
    std::optional<std::uint32_t> page_count;
    std::string created_at;  // the list is ordered by it, as text

    static constexpr std::string_view record_name = "PatternMeta";
    template <class V> static void fields(V& v) {
        v.field("version", &PatternMeta::version);
        v.field("id", &PatternMeta::id);
        v.field("title", &PatternMeta::title);
        v.field("filename", &PatternMeta::filename);
        v.field("file_type", &PatternMeta::file_type);
        v.field("page_count", &PatternMeta::page_count);
        v.field("created_at", &PatternMeta::created_at);
    }
};

}  // namespace tf
