#pragma once
// <noteId>.meta.json: what a note is besides its text, which sits beside it
// in <noteId>.md.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/record.hpp"

namespace tf {

struct NoteMeta {
    std::uint32_t version = 1;
    std::string id;     // the file names are built from it; not checked against them
    std::string title;  // as the interface sent it, not trimmed
    std::string created_at;
    std::string updated_at;  // the last save or rename; the list is ordered by it

    static constexpr std::string_view record_name = "NoteMeta";
    template <class V> static void fields(V& v) {
        v.field("version", &NoteMeta::version);
        v.field("id", &NoteMeta::id);
        v.field("title", &NoteMeta::title);
        v.field("created_at", &NoteMeta::created_at);
        v.field("updated_at", &NoteMeta::updated_at);
    }
};

}  // namespace tf
