#include "paths.hpp"

#include <string>

#include "text.hpp"
#include "zip/entry_name.hpp"

namespace tf::paths {

Status check_id(std::string_view id) {
    bool refused = id.empty() || id == "." || id == "..";
    for (char c : id) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) refused = true;
    }
    if (refused) return fail(AppError::not_found(std::string(id)));
    return {};
}

Status check_pattern_file_name(std::string_view name) {
    TF_TRY(check_id(name));
    if (name == "meta.json" || name == "meta.tmp" || name.starts_with('_'))
        return fail(AppError::not_found(std::string(name)));
    return {};
}

Path workspace_file(const Path& root) { return root / "workspace.json"; }
Path projects_dir(const Path& root) { return root / "projects"; }
Path patterns_dir(const Path& root) { return root / "patterns"; }
Path stash_dir(const Path& root) { return root / "stash"; }

Result<Path> project_dir(const Path& root, std::string_view id) {
    TF_TRY(check_id(id));
    return projects_dir(root) / std::string(id);
}
Result<Path> project_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return project_file_in(dir);
}
Path part_in(const Path& project_dir, const ProjectPart& part) { return project_dir / part.name; }
Path project_file_in(const Path& project_dir) { return part_in(project_dir, kProjectRecord); }
Path counters_file_in(const Path& project_dir) { return part_in(project_dir, kCountersPart); }
Path timer_file_in(const Path& project_dir) { return part_in(project_dir, kTimerPart); }
Path notes_dir_in(const Path& project_dir) { return part_in(project_dir, kNotesPart); }
Path annotations_dir_in(const Path& project_dir) { return part_in(project_dir, kAnnotationsPart); }
Result<Path> counters_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return counters_file_in(dir);
}
Result<Path> timer_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return timer_file_in(dir);
}
Result<Path> annotations_dir(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return annotations_dir_in(dir);
}
Result<Path> annotation_page_path(const Path& root, std::string_view project_id,
                                  std::string_view pattern_id, std::uint32_t page) {
    TF_TRY_ASSIGN(Path dir, annotations_dir(root, project_id));
    TF_TRY(check_id(pattern_id));
    return dir / (std::string(pattern_id) + "-p" + std::to_string(page) + ".json");
}
Result<Path> notes_dir(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, project_dir(root, id));
    return notes_dir_in(dir);
}
Result<Path> note_text_path(const Path& root, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Path dir, notes_dir(root, project_id));
    TF_TRY(check_id(note_id));
    return dir / (std::string(note_id) + ".md");
}
Result<Path> note_meta_path(const Path& root, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Path dir, notes_dir(root, project_id));
    TF_TRY(check_id(note_id));
    return dir / (std::string(note_id) + ".meta.json");
}
Result<Path> pattern_dir(const Path& root, std::string_view id) {
    TF_TRY(check_id(id));
    return patterns_dir(root) / std::string(id);
}
Result<Path> pattern_meta_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, id));
    return dir / "meta.json";
}
Result<Path> pattern_file_path(const Path& root, std::string_view pattern_id, std::string_view filename) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, pattern_id));
    TF_TRY(check_pattern_file_name(filename));
    return dir / std::string(filename);
}
Result<Path> pattern_cache_dir(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, pattern_dir(root, id));
    return dir / "_cache";
}
Path page_cache_file(const Path& cache_dir, std::uint32_t page, std::uint32_t bucket) {
    return cache_dir / ("p" + std::to_string(page) + "-s" + std::to_string(bucket) + ".jpg");
}
Path containers_path(const Path& root) { return stash_dir(root) / "containers.json"; }
Status check_yarn_id(std::string_view id) {
    TF_TRY(check_id(id));
    if (id == "containers") return fail(AppError::not_found(std::string(id)));
    return {};
}
Result<Path> yarn_path(const Path& root, std::string_view id) {
    TF_TRY(check_yarn_id(id));
    return stash_dir(root) / (std::string(id) + ".json");
}
Result<Path> yarn_dir(const Path& root, std::string_view id) {
    TF_TRY(check_yarn_id(id));
    return stash_dir(root) / std::string(id);
}
Result<Path> yarn_photo_path(const Path& root, std::string_view id) {
    TF_TRY_ASSIGN(Path dir, yarn_dir(root, id));
    return dir / "photo.jpg";
}

Result<Path> archive_entry_target(const Path& dir, std::string_view entry_name) {
    if (!zip::is_safe_entry_name(entry_name)) return fail(AppError::not_found(lossy_utf8(entry_name)));
    return dir / std::string(entry_name);
}

}  // namespace tf::paths
