/*
 * Builds the workspace's paths from ids, names and numbers. A builder that takes an id checks it
 * before joining it and hands a refusal back through TF_TRY; one that takes a ready folder just
 * joins names to it. Specific builders call the general ones and so inherit their checks. Beside
 * them stand functions that rewrite or compare names: a sent pattern name is made storable instead
 * of being refused outright, and comparisons without case go through folded.
 */
#include "paths.hpp"

#include <algorithm>
#include <string>

#include "text.hpp"
#include "zip/entry_name.hpp"

namespace tf::paths {

Status check_id(std::string_view id) {
    bool refused = id.empty() || id == "." || id == "..";
    for (char c : id) {
        // Through a signed char the bytes of UTF-8 text would be negative, pass the < 0x20 test
        // and get every non-ASCII id refused.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) refused = true;
    }
    if (refused) return fail(AppError::not_found(std::string(id)));
    return {};
}

Status check_pattern_file_name(std::string_view name) {
    // Runs first, so an empty name or one holding a separator is refused before the folder's own
    // names are compared.
    TF_TRY(check_id(name));
    if (name == "meta.json" || name == "meta.tmp" || name.starts_with('_'))
        return fail(AppError::not_found(std::string(name)));
    return {};
}

namespace {

constexpr std::size_t kMaxName = 255;
// What a temporary adds to a name's stem: "." + 16 hex digits + ".tmp".
constexpr std::size_t kTemporaryPart = 21;
// Longer "extensions" are no extension worth keeping when a name is cut.
constexpr std::size_t kKeptExtension = 16;

bool is_control(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// The position of the extension's dot: past the first character.
std::size_t extension_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // With no extension the answer is the name's length, so an insert there appends and a substr
    // from there is empty. The dot of .pdf is at 0 and does not count.
    return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cut to at most `size` bytes, never inside a UTF-8 character.
void cut_to(std::string& text, std::size_t size) { text.resize(utf8_prefix(text, size).size()); }

// The name as a file system that ignores case sees it, for the layout's own
// names: see same_name_any_case.
std::string folded(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Near the end substr gives fewer bytes and the comparison simply fails. On a match i
        // skips the rest of the character, the loop's own ++i taking one byte of it.
        if (name.substr(i, 2) == "\xC5\xBF") {  // U+017F
            out += 's';
            ++i;
        } else if (name.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A
            out += 'k';
            i += 2;
        } else {
            const char c = name[i];
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return out;
}

// One of the pattern folder's own names, or of the temporary form, in any case.
bool names_own_entry(std::string_view name) {
    return same_name_any_case(name, "meta.json") || same_name_any_case(name, "meta.tmp") ||
           is_temporary_name(folded(name));
}

bool fits_with_temporary(std::string_view name) {
    // The temporary keeps the stem and replaces the extension, so the stem may have at most 255 -
    // 21 = 234 bytes, whatever the extension's length.
    return name.size() <= kMaxName && extension_dot(name) + kTemporaryPart <= kMaxName;
}

}  // namespace

std::string stored_pattern_file_name(std::string_view sent) {
    std::string name(sent);
    std::ranges::replace_if(name, [](char c) { return is_control(c) || c == ':' || c == '\\'; }, '_');
    // Comes after the replacement, which can itself produce a leading "_": ":a.pdf" becomes
    // "_a.pdf" and then "-a.pdf".
    if (name.starts_with('_')) name[0] = '-';
    auto mark = [&] {
        // meta.json becomes meta_.json, which is none of the folder's own names.
        if (names_own_entry(name)) name.insert(extension_dot(name), "_");
    };
    // Marking adds a byte, so it has to happen before the length is judged.
    mark();
    if (fits_with_temporary(name)) return name;
    // One byte short of the limit, so that a mark still fits after the cut.
    const std::size_t dot = extension_dot(name);
    const std::size_t ext = name.size() - dot;
    if (dot < name.size() && ext <= kKeptExtension) {
        std::string stem = name.substr(0, dot);
        // The stem is cut to 233 bytes at most: 300 letters and .pdf become 233 letters and .pdf,
        // and a mark would bring the stem to exactly 234.
        cut_to(stem, std::min(kMaxName - kTemporaryPart, kMaxName - ext) - 1);
        name = stem + name.substr(dot);
    } else {
        // Here the name has no extension, or one too long to keep, so it is cut as a whole and may
        // lose its dot.
        cut_to(name, kMaxName - kTemporaryPart - 1);
    }
    // The cut can leave a name that now has a reserved form, so it is checked again.
    mark();
    return name;
}

std::string portable_name(std::string_view sent) {
    std::string name(sent);
    // All the replaced characters are ASCII, so a multi-byte UTF-8 character is never split, and
    // the length stays the same.
    std::ranges::replace_if(name, [](char c) { return std::string_view("/\\:*?\"<>|").contains(c); }, '_');
    return name;
}

bool same_name_any_case(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

bool is_kept_by_others(std::string_view name) { return name.starts_with('.') || name == "@eaDir"; }

Path workspace_file(const Path& root) { return root / "workspace.json"; }
Path projects_dir(const Path& root) { return root / "projects"; }
Path patterns_dir(const Path& root) { return root / "patterns"; }
Path stash_dir(const Path& root) { return root / "stash"; }

Result<Path> project_dir(const Path& root, std::string_view id) {
    TF_TRY(check_id(id));
    return projects_dir(root) / std::string(id);
}
Result<Path> project_temporary_dir(const Path& root, std::string_view id, std::string_view unique) {
    TF_TRY(check_id(id));
    std::string stem(id);
    // Leaves room for the 21 bytes of the temporary part within 255. The id was checked whole
    // above, so the refusal names it uncut.
    cut_to(stem, kMaxName - kTemporaryPart);
    if (stem.starts_with('.')) stem[0] = '_';
    return temp_path_for(projects_dir(root) / stem, unique);
}
bool is_project_folder(const DirEntry& entry) { return entry.is_dir && !is_temporary_name(entry.name); }
// Checks nothing: the folder must come from project_dir or from a listing.
Path part_in(const Path& project_dir, const ProjectPart& part) { return project_dir / part.name; }
Result<Path> part_path(const Path& root, std::string_view id, const ProjectPart& part) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return part_in(dir, part);
}
Result<Path> annotation_page_path(const Path& root, std::string_view project_id,
                                  std::string_view pattern_id, std::uint32_t page) {
    TF_TRY_ASSIGN(Path dir, part_path(root, project_id, kAnnotationsPart));
    TF_TRY(check_id(pattern_id));
    // Page 3 of pattern abc is abc-p3.json in the annotations folder. Both ids are checked, the
    // project's first, so its refusal is the one reported when both are bad.
    return dir / (std::string(pattern_id) + "-p" + std::to_string(page) + ".json");
}
Result<Path> note_text_path(const Path& root, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Path dir, part_path(root, project_id, kNotesPart));
    TF_TRY(check_id(note_id));
    return dir / (std::string(note_id) + ".md");
}
Result<Path> note_meta_path(const Path& root, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Path dir, part_path(root, project_id, kNotesPart));
    TF_TRY(check_id(note_id));
    return dir / (std::string(note_id) + ".meta.json");
}
Result<Path> pattern_dir(const Path& root, std::string_view id) {
    TF_TRY(check_id(id));
    return patterns_dir(root) / std::string(id);
}
Result<Path> pattern_meta_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, id));
    return pattern_meta_in(dir);
}
Path pattern_meta_in(const Path& pattern_dir) { return pattern_dir / "meta.json"; }
Result<Path> pattern_file_path(const Path& root, std::string_view pattern_id, std::string_view filename) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, pattern_id));
    TF_TRY(check_pattern_file_name(filename));
    return dir / std::string(filename);
}
Result<Path> pattern_cache_dir(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, id));
    return cache_dir_in(dir);
}
Path cache_dir_in(const Path& pattern_dir) { return pattern_dir / "_cache"; }
Result<Path> pattern_building_dir(const Path& root, std::string_view id, std::string_view unique) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, id));
    return temp_path_for(dir, unique);
}
Path page_cache_file(const Path& cache_dir, std::uint32_t page, std::uint32_t bucket) {
    // The bucket is part of the name, so one page rendered at several scales has a file for each:
    // p2-s1.jpg, p2-s3.jpg. Numbers need no check.
    return cache_dir / ("p" + std::to_string(page) + "-s" + std::to_string(bucket) + ".jpg");
}
Path containers_path(const Path& root) { return stash_dir(root) / "containers.json"; }
Status check_yarn_id(std::string_view id) {
    TF_TRY(check_id(id));
    // The id is compared without the .json that yarn_path adds, because that is where it would
    // meet containers_path.
    if (same_name_any_case(id, "containers")) return fail(AppError::not_found(std::string(id)));
    return {};
}
Result<Path> yarn_path(const Path& root, std::string_view id) {
    TF_TRY(check_yarn_id(id));
    return stash_dir(root) / (std::string(id) + ".json");
}
Result<Path> yarn_dir(const Path& root, std::string_view id) {
    TF_TRY(check_yarn_id(id));
    // The folder shares the stem of the yarn's record: stash/abc beside stash/abc.json.
    return stash_dir(root) / std::string(id);
}
Result<Path> yarn_photo_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, yarn_dir(root, id));
    return dir / "photo.jpg";
}

Result<Path> archive_entry_target(const Path& dir, std::string_view entry_name) {
    // check_id would refuse the "/" between an entry's folders, so entry names have a check of
    // their own. It must pass before the join, since joining an absolute name would replace dir
    // altogether.
    if (!zip::is_safe_entry_name(entry_name)) return fail(AppError::not_found(lossy_utf8(entry_name)));
    return dir / std::string(entry_name);
}

}  // namespace tf::paths
