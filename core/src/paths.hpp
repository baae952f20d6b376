#pragma once
// The workspace layout: one builder per record file kind. Every id that
// comes from the interface is checked here before it becomes a path
// component; a refused id is "Not found: <id>" and nothing is touched.
#include <cstdint>
#include <string_view>

#include "error.hpp"
#include "storage.hpp"

namespace tf::paths {

// Refuses ids that are empty, "." or "..", hold "/", "\" or ":", or hold a
// control character (a NUL would cut the path short).
Status check_id(std::string_view id);

Path workspace_file(const Path& root);  // root/workspace.json
Path projects_dir(const Path& root);    // root/projects
Path patterns_dir(const Path& root);    // root/patterns
Path stash_dir(const Path& root);       // root/stash

Result<Path> project_dir(const Path& root, std::string_view project_id);
Result<Path> project_path(const Path& root, std::string_view project_id);
// project.json in a folder found by listing projects/, whatever its name.
Path project_file_in(const Path& project_dir);
Result<Path> counters_path(const Path& root, std::string_view project_id);
Result<Path> timer_path(const Path& root, std::string_view project_id);
Result<Path> annotations_dir(const Path& root, std::string_view project_id);
Result<Path> annotation_page_path(const Path& root, std::string_view project_id,
                                  std::string_view pattern_id, std::uint32_t page);
Result<Path> notes_dir(const Path& root, std::string_view project_id);
Result<Path> pattern_dir(const Path& root, std::string_view pattern_id);
Result<Path> pattern_meta_path(const Path& root, std::string_view pattern_id);
Result<Path> pattern_cache_dir(const Path& root, std::string_view pattern_id);
// One rendered page in a pattern's cache folder: p<page>-s<scale bucket>.jpg.
Path page_cache_file(const Path& cache_dir, std::uint32_t page, std::uint32_t bucket);
Path containers_path(const Path& root);
Result<Path> yarn_path(const Path& root, std::string_view yarn_id);
Result<Path> yarn_dir(const Path& root, std::string_view yarn_id);
Result<Path> yarn_photo_path(const Path& root, std::string_view yarn_id);

}  // namespace tf::paths
