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
    return {.version = 1,
            .id = std::move(y.id),
            .brand = std::move(y.brand),
            .name = std::move(y.name),
            .colorway = std::move(y.colorway),
            .color_hex = std::move(y.color_hex),
            .fiber = std::move(y.fiber),
            .weight = std::move(y.weight),
            .skein_weight_g = y.skein_weight_g,
            .skein_length_m = y.skein_length_m,
            .owned_weight_g = y.owned_weight_g,
            .owned_length_m = y.owned_length_m,
            .container_id = std::move(y.container_id),
            .project_ids = std::move(y.project_ids),
            .notes = std::move(y.notes),
            .has_photo = y.has_photo,
            .used_up = y.used_up,
            .created_at = std::move(y.created_at),
            .updated_at = std::move(y.updated_at),
            .project_id = std::nullopt};
}

void StashYarnFile::fold_legacy_link() {
    project_ids = merged_project_ids(project_ids, project_id);
    project_id.reset();
}

StashYarn StashYarn::of(StashYarnFile f) {
    f.fold_legacy_link();
    return {.id = std::move(f.id),
            .brand = std::move(f.brand),
            .name = std::move(f.name),
            .colorway = std::move(f.colorway),
            .color_hex = std::move(f.color_hex),
            .fiber = std::move(f.fiber),
            .weight = std::move(f.weight),
            .skein_weight_g = f.skein_weight_g,
            .skein_length_m = f.skein_length_m,
            .owned_weight_g = f.owned_weight_g,
            .owned_length_m = f.owned_length_m,
            .container_id = std::move(f.container_id),
            .project_ids = std::move(f.project_ids),
            .notes = std::move(f.notes),
            .has_photo = f.has_photo,
            .used_up = f.used_up,
            .created_at = std::move(f.created_at),
            .updated_at = std::move(f.updated_at)};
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
