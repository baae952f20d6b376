#include "records/stash.hpp"

#include <algorithm>
#include <utility>

namespace tf {

std::vector<std::string> merged_project_ids(const std::vector<std::string>& project_ids,
                                            const std::optional<std::string>& project_id) {
    std::vector<std::string> merged = project_ids;
    if (project_id && std::find(merged.begin(), merged.end(), *project_id) == merged.end())
        merged.push_back(*project_id);
    return merged;
}

StashYarnFile StashYarnFile::of(StashYarn y) {
    return {1,
            std::move(y.id),
            std::move(y.brand),
            std::move(y.name),
            std::move(y.colorway),
            std::move(y.color_hex),
            std::move(y.fiber),
            std::move(y.weight),
            y.skein_weight_g,
            y.skein_length_m,
            y.owned_weight_g,
            y.owned_length_m,
            std::move(y.container_id),
            std::move(y.project_ids),
            std::move(y.notes),
            y.has_photo,
            y.used_up,
            std::move(y.created_at),
            std::move(y.updated_at),
            std::nullopt};
}

void StashYarnFile::fold_legacy_link() {
    project_ids = merged_project_ids(project_ids, project_id);
    project_id.reset();
}

StashYarn StashYarn::of(StashYarnFile f) {
    f.fold_legacy_link();
    return {std::move(f.id),
            std::move(f.brand),
            std::move(f.name),
            std::move(f.colorway),
            std::move(f.color_hex),
            std::move(f.fiber),
            std::move(f.weight),
            f.skein_weight_g,
            f.skein_length_m,
            f.owned_weight_g,
            f.owned_length_m,
            std::move(f.container_id),
            std::move(f.project_ids),
            std::move(f.notes),
            f.has_photo,
            f.used_up,
            std::move(f.created_at),
            std::move(f.updated_at)};
}

StashYarnSummary StashYarnSummary::of(StashYarnFile f) {
    f.fold_legacy_link();
    return {std::move(f.id),
            std::move(f.brand),
            std::move(f.name),
            std::move(f.colorway),
            std::move(f.color_hex),
            std::move(f.fiber),
            std::move(f.weight),
            f.owned_weight_g,
            f.owned_length_m,
            std::move(f.container_id),
            std::move(f.project_ids),
            f.has_photo,
            f.used_up,
            std::move(f.updated_at)};
}

}  // namespace tf
