#pragma once
// The workspace layout: a builder per kind of file, and one for every part
// of a project folder (part_path). Every id that comes from the interface is
// checked here before it becomes a path component; a refused id is
// "Not found: <id>" and nothing is touched.
#include <array>
#include <cstdint>
#include <string_view>

#include "error.hpp"
#include "storage.hpp"

namespace tf::paths {

// Refuses ids that are empty, "." or "..", hold "/", "\" or ":", or hold a
// control character (a NUL would cut the path short).
Status check_id(std::string_view id);
// A pattern's stored file name: an id as above that is none of the pattern
// folder's own entries (meta.json, meta.tmp that it is written through, and
// the "_" names such as _cache), so a name from an import or from an
// archive's meta.json never overwrites them or reads them as the pattern.
Status check_pattern_file_name(std::string_view name);
// The name a picked or sent pattern file is stored under: the name itself,
// or where it could be taken for one of the folder's own entries or not be
// stored at all, a safe form of it that keeps as much of it as it can. A
// control character, ":" and "\" become "_"; a leading "_" becomes "-";
// meta.json and meta.tmp in any case, and a name of the temporary form in
// any case, get a "_" before their last extension (on a file system that
// ignores case META.JSON is meta.json); a name that would leave no room for
// its temporary's name in a name of at most 255 bytes is cut short, keeping
// its extension. The safe form of a safe form is itself, so a name travels
// through an export and comes back as it was stored. "/" is left for the
// check: a name that holds one is a path, not a name.
std::string stored_pattern_file_name(std::string_view name);
// The name with each character that FAT, exFAT, NTFS and most NAS shares
// refuse in a file name (/ \ : * ? " < > |) as "_".
std::string portable_name(std::string_view name);

// Whether two names are one name on a file system that ignores case (exFAT,
// FAT, most NAS shares), as far as the layout's own names go: ASCII letters
// compared without case, and the two characters beyond ASCII that fold to
// ASCII letters (U+017F long s, U+212A Kelvin sign) taken as those letters.
bool same_name_any_case(std::string_view a, std::string_view b);
// A name that a sync service, a NAS or a version-control tool keeps in the
// folders it looks after: one that begins with "." (.git, .sync_*.db,
// .DS_Store, .stfolder) or Synology's @eaDir of thumbnails. Never one of the
// program's own; inside a folder that an export walks it stays home, and no
// import writes one.
bool is_kept_by_others(std::string_view name);

Path workspace_file(const Path& root);  // root/workspace.json
Path projects_dir(const Path& root);    // root/projects
Path patterns_dir(const Path& root);    // root/patterns
Path stash_dir(const Path& root);       // root/stash

// What a project folder holds, each part a file or a folder by its name in
// the folder. kProjectParts lists them in the order a project archive carries
// them, the project's record first: the record makes the folder a listed
// project, so an export reads it for the patterns it names and an import
// writes it after every other part. A part added to the list travels in
// every project archive and comes back with every import, with no other
// change.
struct ProjectPart {
    enum class Kind { File, Folder };
    std::string_view name;
    Kind kind;
};
inline constexpr ProjectPart kProjectRecord{"project.json", ProjectPart::Kind::File};
inline constexpr ProjectPart kCountersPart{"counters.json", ProjectPart::Kind::File};
inline constexpr ProjectPart kTimerPart{"timer.json", ProjectPart::Kind::File};
inline constexpr ProjectPart kNotesPart{"notes", ProjectPart::Kind::Folder};
inline constexpr ProjectPart kAnnotationsPart{"annotations", ProjectPart::Kind::Folder};
inline constexpr std::array kProjectParts{kProjectRecord, kCountersPart, kTimerPart, kNotesPart, kAnnotationsPart};
// A part inside a project folder: its path below the folder, or below the
// folder of the project with that id (checked as any id). Every part is
// found through these two, so a part added to the list needs no builder.
Path part_in(const Path& project_dir, const ProjectPart& part);
Result<Path> part_path(const Path& root, std::string_view project_id, const ProjectPart& part);

Result<Path> project_dir(const Path& root, std::string_view project_id);
// Where a new project's folder is built before it is put in place under its
// id, and where a deleted one is moved before it is removed:
// projects/<id>.<unique>.tmp, a name of the temporary form, which no project
// folder takes and the open's sweep removes once stale. Of an id too long
// for that, or hidden (which the sweep never touches), less is kept.
Result<Path> project_temporary_dir(const Path& root, std::string_view project_id, std::string_view unique);
// Whether an entry listed in projects/ may be a project's folder: a real
// folder (a link to one is not) whose name is not of the temporary form,
// which only a project folder being built or removed has.
bool is_project_folder(const DirEntry& entry);
Result<Path> annotation_page_path(const Path& root, std::string_view project_id,
                                  std::string_view pattern_id, std::uint32_t page);
// A note's text <noteId>.md and its record <noteId>.meta.json in the notes part.
Result<Path> note_text_path(const Path& root, std::string_view project_id, std::string_view note_id);
Result<Path> note_meta_path(const Path& root, std::string_view project_id, std::string_view note_id);
Result<Path> pattern_dir(const Path& root, std::string_view pattern_id);
Result<Path> pattern_meta_path(const Path& root, std::string_view pattern_id);
// The pattern file itself; both the id and the name are checked.
Result<Path> pattern_file_path(const Path& root, std::string_view pattern_id, std::string_view filename);
Result<Path> pattern_cache_dir(const Path& root, std::string_view pattern_id);
// The meta.json and the _cache folder of a pattern folder found by listing
// patterns/ (or being built).
Path pattern_meta_in(const Path& pattern_dir);
Path cache_dir_in(const Path& pattern_dir);
// Where an import builds a new pattern's folder before putting it in place
// under its id: patterns/<id>.<unique>.tmp, a name of the temporary form,
// which no stored pattern folder takes.
Result<Path> pattern_building_dir(const Path& root, std::string_view pattern_id, std::string_view unique);
// One rendered page in a pattern's cache folder: p<page>-s<scale bucket>.jpg.
Path page_cache_file(const Path& cache_dir, std::uint32_t page, std::uint32_t bucket);
Path containers_path(const Path& root);
// A yarn id passes check_id and is not "containers" in any case, whose file
// would be the containers file (on a file system that ignores case,
// Containers.json is containers.json): a yarn written or deleted under that
// id would replace or remove every container.
Status check_yarn_id(std::string_view yarn_id);
Result<Path> yarn_path(const Path& root, std::string_view yarn_id);
Result<Path> yarn_dir(const Path& root, std::string_view yarn_id);
Result<Path> yarn_photo_path(const Path& root, std::string_view yarn_id);

// Where an archive entry lands below a workspace folder: `dir` joined with
// the entry's relative name, "/" parts and all. A name that could lead
// outside `dir` (zip::is_safe_entry_name) is "Not found: <name>".
Result<Path> archive_entry_target(const Path& dir, std::string_view entry_name);

}  // namespace tf::paths
