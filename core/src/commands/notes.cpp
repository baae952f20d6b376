#include "commands/notes.hpp"

#include <cerrno>

#include "commands/families.hpp"
#include "ordering.hpp"
#include "paths.hpp"
#include "records/listing.hpp"
#include "records/record_file.hpp"

namespace tf {
namespace {

bool is_missing(const AppError& e) { return e == AppError::io_errno(ENOENT); }

// Any name whose last extension is exactly "json" may be a record: the
// records are <noteId>.meta.json, and the texts and the temporary files of
// a replacement under way (<noteId>.tmp, <noteId>.meta.tmp) are not.
bool is_record_candidate(const DirEntry& e) { return e.path.extension() == ".json"; }

// A removal that finds nothing to remove has done its work.
Status remove_if_present(const Storage& storage, const Path& file) {
    auto removed = storage.remove_file(file);
    if (!removed && !is_missing(removed.error())) return removed;
    return {};
}

}  // namespace

Result<std::vector<NoteMeta>> list_notes(CommandContext& ctx, std::string_view project_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path dir, paths::part_path(ws.root, project_id, paths::kNotesPart));
    auto entries = ws.storage->read_dir(dir);
    // A project without notes has none; a notes folder that cannot be
    // listed is not an empty one.
    if (!entries && is_absent(*ws.storage, dir)) return std::vector<NoteMeta>{};
    if (!entries) return fail(std::move(entries).error());
    std::vector<Path> candidates;
    for (const DirEntry& e : *entries)
        if (is_record_candidate(e)) candidates.push_back(e.path);
    // Records are replaced whole, so a read sees the old or the new one; one
    // that does not read is left out without a message.
    std::vector<NoteMeta> notes = rec::load_readable<NoteMeta>(*ws.storage, candidates);
    sort_by_updated_desc(notes);
    return notes;
}

Result<std::string> get_note_content(CommandContext& ctx, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path file, paths::note_text_path(ws.root, project_id, note_id));
    auto text = ws.storage->read_to_string(file);
    // Only a text that was never written is empty. Anything else that stops
    // the read (a file saved elsewhere in another encoding) must reach the
    // editor as a failure: shown as empty, the next keystroke would save
    // over it.
    if (!text && is_missing(text.error())) return std::string();
    return text;
}

Result<NoteMeta> create_note(CommandContext& ctx, std::string_view project_id, std::string_view title) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path project_file, paths::part_path(ws.root, project_id, paths::kProjectRecord));
    TF_TRY_ASSIGN(Path dir, paths::part_path(ws.root, project_id, paths::kNotesPart));
    // Notes of a project that is not there would make a folder no project
    // list shows, and a project folder without its record.
    TF_TRY_ASSIGN(bool there, ws.storage->exists(project_file));
    if (!there) return fail(AppError::not_found(std::string(project_id)));
    TF_TRY(ws.storage->create_dir_all(dir));

    NoteMeta note;
    note.id = new_uuid_v4();
    note.title = std::string(title);
    note.created_at = now_rfc3339(ctx.clock);
    note.updated_at = note.created_at;
    TF_TRY_ASSIGN(Path meta_file, paths::note_meta_path(ws.root, project_id, note.id));
    TF_TRY_ASSIGN(Path text_file, paths::note_text_path(ws.root, project_id, note.id));
    TF_TRY(rec::store(*ws.storage, meta_file, note));
    TF_TRY(ws.storage->write_atomic(text_file, ""));
    return note;
}

Status save_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id,
                 std::string_view content) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path text_file, paths::note_text_path(ws.root, project_id, note_id));
    TF_TRY_ASSIGN(Path meta_file, paths::note_meta_path(ws.root, project_id, note_id));
    // A text no read would give back is refused before anything is written:
    // answered as saved, the note would open as a failure from then on.
    if (content.size() > kMaxRecordBytes) return fail(AppError::io_errno(EFBIG));
    TF_TRY(ws.storage->write_atomic(text_file, content));
    // The text is what matters and it is saved; a record that cannot be
    // read or written keeps its older time.
    if (auto note = rec::load<NoteMeta>(*ws.storage, meta_file, rec::IfMissing::Fail)) {
        note->updated_at = now_rfc3339(ctx.clock);
        (void)rec::store(*ws.storage, meta_file, *note);
    }
    return {};
}

Result<NoteMeta> rename_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id,
                             std::string_view title) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path meta_file, paths::note_meta_path(ws.root, project_id, note_id));
    auto note = rec::load<NoteMeta>(*ws.storage, meta_file, rec::IfMissing::Fail);
    // A record that cannot be read is no note; one that reads but does not
    // parse stays a JSON error.
    if (!note && note.error().kind() == AppError::Kind::Io) return fail(AppError::not_found(std::string(note_id)));
    if (!note) return note;
    note->title = std::string(title);
    note->updated_at = now_rfc3339(ctx.clock);
    TF_TRY(rec::store(*ws.storage, meta_file, *note));
    return note;
}

Status delete_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id) {
    TF_TRY_ASSIGN(Workspace ws, ctx.state.current_workspace());
    TF_TRY_ASSIGN(Path meta_file, paths::note_meta_path(ws.root, project_id, note_id));
    TF_TRY_ASSIGN(Path text_file, paths::note_text_path(ws.root, project_id, note_id));
    // The record goes first: once it is gone the note is no longer listed,
    // and a text left behind is never shown.
    TF_TRY(remove_if_present(*ws.storage, meta_file));
    return remove_if_present(*ws.storage, text_file);
}

std::vector<CommandRow> notes_commands() {
    return {
        sync_command("list_notes", list_notes, "projectId"),
        sync_command("get_note_content", get_note_content, "projectId", "noteId"),
        sync_command("create_note", create_note, "projectId", "title"),
        sync_command("save_note", save_note, "projectId", "noteId", "content"),
        sync_command("rename_note", rename_note, "projectId", "noteId", "title"),
        sync_command("delete_note", delete_note, "projectId", "noteId"),
    };
}

}  // namespace tf
