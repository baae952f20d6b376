#pragma once
// The yarn stash: stash/<yarnId>.json, one file per yarn, in its stored form
// (StashYarnFile) and the form the interface exchanges (StashYarn); what a
// new yarn is made from (NewStashYarn) and what the stash list carries
// (StashYarnSummary); and stash/containers.json (ContainerFile).
//
// Weights are grams and lengths metres throughout; the interface converts
// for display. Nothing here checks a value: not colours, weight classes,
// number ranges, nor that a container or project id names anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

// The effective project list of a yarn: project_ids as stored, then the
// single project link of older files when the list does not hold it already
// (compared byte for byte; an empty link counts as set).
std::vector<std::string> merged_project_ids(const std::vector<std::string>& project_ids,
                                            const std::optional<std::string>& project_id);

// What a person fills in about a yarn, which every full form of a yarn
// record carries. Not a record itself: each form lists these fields among
// its own.
struct YarnDetails {
    std::string brand;
    std::string name;
    std::string colorway;
    std::optional<std::string> color_hex;
    std::string fiber;
    std::string weight;  // a weight class as the interface names it, any text
    std::optional<double> skein_weight_g;
    std::optional<double> skein_length_m;
    std::optional<double> owned_weight_g;
    std::optional<double> owned_length_m;
    std::optional<std::string> container_id;
    std::vector<std::string> project_ids;
    std::string notes;
    bool used_up = false;

    // brand to container_id, which every form gives in this order; the
    // forms differ in what comes around them.
    template <class V> static void described_fields(V& v) {
        v.field("brand", &YarnDetails::brand);
        v.field("name", &YarnDetails::name);
        v.field("colorway", &YarnDetails::colorway);
        v.field("color_hex", &YarnDetails::color_hex);
        v.field("fiber", &YarnDetails::fiber);
        v.field("weight", &YarnDetails::weight);
        v.field("skein_weight_g", &YarnDetails::skein_weight_g);
        v.field("skein_length_m", &YarnDetails::skein_length_m);
        v.field("owned_weight_g", &YarnDetails::owned_weight_g);
        v.field("owned_length_m", &YarnDetails::owned_length_m);
        v.field("container_id", &YarnDetails::container_id);
    }

    YarnDetails& details() { return *this; }
};

struct StashYarn;

struct StashYarnFile : YarnDetails {
    std::uint32_t version = 1;  // kept as read; never compared
    std::string id;
    bool has_photo = false;  // true while stash/<id>/photo.jpg is there
    std::string created_at;
    std::string updated_at;
    // The single project link older files carry; read, folded into
    // project_ids by the first rewrite, never written.
    std::optional<std::string> project_id;

    static constexpr std::string_view record_name = "StashYarnFile";
    template <class V> static void fields(V& v) {
        v.field("version", &StashYarnFile::version);
        v.field("id", &StashYarnFile::id);
        described_fields(v);
        v.field("project_ids", &StashYarnFile::project_ids,
                rec::defaults_to([] { return std::vector<std::string>{}; }));
        v.field("notes", &StashYarnFile::notes);
        v.field("has_photo", &StashYarnFile::has_photo);
        v.field("used_up", &StashYarnFile::used_up, rec::defaults_to([] { return false; }));
        v.field("created_at", &StashYarnFile::created_at);
        v.field("updated_at", &StashYarnFile::updated_at);
        v.field("project_id", &StashYarnFile::project_id,
                rec::defaults_to([] { return std::optional<std::string>{}; }), rec::read_only);
    }

    // What create and update store: version 1, no legacy link.
    static StashYarnFile of(StashYarn yarn);
    // Moves the legacy link into project_ids, as a rewrite in place stores it.
    void fold_legacy_link();
};

// A yarn as the interface reads and sends it: the stored record without
// version and legacy link, project_ids being the effective list.
struct StashYarn : YarnDetails {
    std::string id;
    bool has_photo = false;
    std::string created_at;
    std::string updated_at;

    static constexpr std::string_view record_name = "StashYarn";
    template <class V> static void fields(V& v) {
        v.field("id", &StashYarn::id);
        described_fields(v);
        v.field("project_ids", &StashYarn::project_ids);
        v.field("notes", &StashYarn::notes);
        v.field("has_photo", &StashYarn::has_photo);
        v.field("used_up", &StashYarn::used_up);
        v.field("created_at", &StashYarn::created_at);
        v.field("updated_at", &StashYarn::updated_at);
    }

    static StashYarn of(StashYarnFile stored);
};

// The "yarn" of create_stash_yarn: the fields a person fills in. The
// command gives the id, the times and has_photo itself.
struct NewStashYarn : YarnDetails {
    static constexpr std::string_view record_name = "NewStashYarn";
    template <class V> static void fields(V& v) {
        described_fields(v);
        v.field("project_ids", &NewStashYarn::project_ids);
        v.field("notes", &NewStashYarn::notes);
        v.field("used_up", &NewStashYarn::used_up);
    }
};

// One entry of the stash list. The interface reads the whole yarn before
// it edits or duplicates one.
struct StashYarnSummary {
    std::string id;  // the id inside the file, whatever the file is called
    std::string brand;
    std::string name;
    std::string colorway;
    std::optional<std::string> color_hex;
    std::string fiber;
    std::string weight;
    std::optional<double> owned_weight_g;
    std::optional<double> owned_length_m;
    std::optional<std::string> container_id;
    std::vector<std::string> project_ids;  // the effective list
    bool has_photo = false;
    bool used_up = false;
    std::string updated_at;

    static constexpr std::string_view record_name = "StashYarnSummary";
    template <class V> static void fields(V& v) {
        v.field("id", &StashYarnSummary::id);
        v.field("brand", &StashYarnSummary::brand);
        v.field("name", &StashYarnSummary::name);
        v.field("colorway", &StashYarnSummary::colorway);
        v.field("color_hex", &StashYarnSummary::color_hex);
        v.field("fiber", &StashYarnSummary::fiber);
        v.field("weight", &StashYarnSummary::weight);
        v.field("owned_weight_g", &StashYarnSummary::owned_weight_g);
        v.field("owned_length_m", &StashYarnSummary::owned_length_m);
        v.field("container_id", &StashYarnSummary::container_id);
        v.field("project_ids", &StashYarnSummary::project_ids);
        v.field("has_photo", &StashYarnSummary::has_photo);
        v.field("used_up", &StashYarnSummary::used_up);
        v.field("updated_at", &StashYarnSummary::updated_at);
    }

    static StashYarnSummary of(StashYarnFile stored);
};

// One storage container on the stash board. Its id is chosen by the
// interface; yarns name it in container_id.
struct StashContainer {
    std::string id;
    std::string name;
    std::string color_hex;  // "#rrggbb", or empty for no colour
    std::string shape;      // "box", "basket", "bin", "bag", "other" as the interface names them
    double canvas_x = 0;    // the board orders its columns by this
    double canvas_y = 0;    // carried along; nothing places anything by it

    static constexpr std::string_view record_name = "StashContainer";
    template <class V> static void fields(V& v) {
        v.field("id", &StashContainer::id);
        v.field("name", &StashContainer::name);
        v.field("color_hex", &StashContainer::color_hex);
        v.field("shape", &StashContainer::shape);
        v.field("canvas_x", &StashContainer::canvas_x);
        v.field("canvas_y", &StashContainer::canvas_y);
    }
};

// stash/containers.json, and what get_containers and save_containers
// exchange: the whole list, always. A default-constructed ContainerFile is
// the one a workspace without the file answers; the caller stamps
// updated_at.
struct ContainerFile {
    std::uint32_t version = 1;  // stored as the last save sent it
    std::vector<StashContainer> containers;
    std::string updated_at;

    static constexpr std::string_view record_name = "ContainerFile";
    template <class V> static void fields(V& v) {
        v.field("version", &ContainerFile::version);
        v.field("containers", &ContainerFile::containers);
        v.field("updated_at", &ContainerFile::updated_at);
    }
};

}  // namespace tf
