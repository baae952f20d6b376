/*
 * Converts yarns between the stored form and the forms exchanged with the interface. On the way
 * out, the older single project link is first folded into project_ids; on the way in, the stored
 * form starts from its defaults, so it has version 1 and no link.
 */
#include "records/stash.hpp"

#include <algorithm>
#include <utility>

namespace tf {

std::vector<std::string> merged_project_ids(const std::vector<std::string>& project_ids,
                                            const std::optional<std::string>& project_id) {
    std::vector<std::string> merged = project_ids;
    // ["a"] with link "b" gives ["a", "b"]; with link "a" it stays ["a"]. Repeats already in the
    // list are kept.
    if (project_id && std::find(merged.begin(), merged.end(), *project_id) == merged.end())
        merged.push_back(*project_id);
    return merged;
}

namespace {

// Moves what the stored and the exchanged form of a yarn share out of one
// into a new one of the other; the rest of the new one keeps its defaults.
template <class To, class From>
To moved_yarn(From& from) {
    To to;
    // Assigns the whole shared base at once, project_ids included.
    to.details() = std::move(from.details());
    to.id = std::move(from.id);
    to.has_photo = from.has_photo;
    to.created_at = std::move(from.created_at);
    to.updated_at = std::move(from.updated_at);
    return to;
}

}  // namespace

StashYarnFile StashYarnFile::of(StashYarn y) { return moved_yarn<StashYarnFile>(y); }

void StashYarnFile::fold_legacy_link() {
    project_ids = merged_project_ids(project_ids, project_id);
    // With the link cleared, a second call changes nothing.
    project_id.reset();
}

StashYarn StashYarn::of(StashYarnFile f) {
    // Must come before the move: StashYarn has no project_id, so an unfolded link would be lost.
    f.fold_legacy_link();
    return moved_yarn<StashYarn>(f);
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
