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
    StashYarnFile f;  // version 1, no legacy link
    f.details() = std::move(y.details());
    f.id = std::move(y.id);
    f.has_photo = y.has_photo;
    f.created_at = std::move(y.created_at);
    f.updated_at = std::move(y.updated_at);
    return f;
}

void StashYarnFile::fold_legacy_link() {
    project_ids = merged_project_ids(project_ids, project_id);
    project_id.reset();
}

StashYarn StashYarn::of(StashYarnFile f) {
    f.fold_legacy_link();
    StashYarn y;
    y.details() = std::move(f.details());
    y.id = std::move(f.id);
    y.has_photo = f.has_photo;
    y.created_at = std::move(f.created_at);
    y.updated_at = std::move(f.updated_at);
    return y;
}

StashYarnSummary StashYarnSummary::of(StashYarnFile f) {
    f.fold_legacy_link();
    return {.id = std::move(f.id),
            .brand = std::move(f.brand),
            .name = std::move(f.name),
            .colorway = std::move(f.colorway),
            .color_hex = std::move(f.color_hex),
            .fiber = std::move(f.fiber),
            .weight = std::move(f.weight),
            .owned_weight_g = f.owned_weight_g,
            .owned_length_m = f.owned_length_m,
            .container_id = std::move(f.container_id),
            .project_ids = std::move(f.project_ids),
            .has_photo = f.has_photo,
            .used_up = f.used_up,
            .updated_at = std::move(f.updated_at)};
}

}  // namespace tf
