#pragma once
// The answers of the archive imports: what a project import wrote or could
// not write (ImportResult, ImportConflict), and what a stash import added
// and skipped (StashImportSummary).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

// A project that was not written because the workspace holds one of that id.
struct ImportConflict {
    std::string project_id;
    std::string existing_title;
    std::string existing_updated_at;
    std::string incoming_title;
    std::string incoming_updated_at;

    static constexpr std::string_view record_name = "ImportConflict";
    template <class V> static void fields(V& v) {
        v.field("project_id", &ImportConflict::project_id);
        v.field("existing_title", &ImportConflict::existing_title);
        v.field("existing_updated_at", &ImportConflict::existing_updated_at);
        v.field("incoming_title", &ImportConflict::incoming_title);
        v.field("incoming_updated_at", &ImportConflict::incoming_updated_at);
    }
};

// Two forms told apart by "type": {"type":"success","imported":[...]} and
// {"type":"conflict","file_path":...,"imported":[...],"conflicts":[...]},
// the latter exactly when there is a conflict.
struct ImportResult {
    std::string file_path;  // the archive's path for the settling call; empty for bytes
    std::vector<std::string> imported;
    std::vector<ImportConflict> conflicts;

    bool is_conflict() const { return !conflicts.empty(); }

    using holds_records = rec::TypeList<ImportConflict>;
};

// Found by ADL from the answer writers.
void write_value(json::Writer& w, const ImportResult& r);

struct StashImportSummary {
    std::uint64_t added_yarns = 0;
    std::uint64_t skipped_yarns = 0;
    std::uint64_t added_containers = 0;
    std::uint64_t skipped_containers = 0;

    static constexpr std::string_view record_name = "StashImportSummary";
    template <class V> static void fields(V& v) {
        v.field("added_yarns", &StashImportSummary::added_yarns);
        v.field("skipped_yarns", &StashImportSummary::skipped_yarns);
        v.field("added_containers", &StashImportSummary::added_containers);
        v.field("skipped_containers", &StashImportSummary::skipped_containers);
    }
};

}  // namespace tf
