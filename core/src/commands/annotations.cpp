#include "commands/annotations.hpp"

#include "commands/families.hpp"
#include "paths.hpp"
#include "records/record_file.hpp"

namespace tf {

Result<AnnotationPage> get_annotations(CommandContext& ctx, std::string_view pattern_id, std::uint32_t page,
                                       std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::annotation_page_path(ws.root, project_id, pattern_id, page));
    // Only a page never saved is empty. A file that is there but cannot be
    // read must not look empty: the interface would show a blank page and
    // its next save would replace the real annotations.
    return rec::load_or<AnnotationPage>(*ws.storage, file, [&] {
        AnnotationPage blank;
        blank.pattern_id = std::string(pattern_id);
        blank.page = page;
        blank.updated_at = now_rfc3339(ctx.clock);
        return blank;
    });
}

Status save_annotations(CommandContext& ctx, const AnnotationPage& annotation, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::annotation_page_path(ws.root, project_id, annotation.pattern_id, annotation.page));
    TF_TRY_ASSIGN(Path project_file, paths::part_path(ws.root, project_id, paths::kProjectRecord));
    TF_TRY_ASSIGN(Path dir, paths::part_path(ws.root, project_id, paths::kAnnotationsPart));
    // A delayed save can land after its project was deleted; it must not
    // bring back a project folder without a project.
    TF_TRY_ASSIGN(bool there, ws.storage->exists(project_file));
    if (!there) return fail(AppError::not_found(std::string(project_id)));
    TF_TRY(ws.storage->create_dir_all(dir));
    return rec::store(*ws.storage, file, annotation);
}

std::vector<CommandRow> annotations_commands() {
    return {
        sync_command("get_annotations", get_annotations, "patternId", "page", "projectId"),
        sync_command("save_annotations", save_annotations, "annotation", "projectId"),
    };
}

}  // namespace tf
