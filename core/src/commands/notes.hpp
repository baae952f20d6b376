#pragma once
// Notes: a project's Markdown notes, each a text file <noteId>.md with its
// record <noteId>.meta.json beside it in the project's notes folder.
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "records/note.hpp"

namespace tf {

// Newest updated_at first; no notes folder gives an empty list, one that
// cannot be listed its failure, and a record that does not read is left out.
Result<std::vector<NoteMeta>> list_notes(CommandContext& ctx, std::string_view project_id);
// The text; "" only when there is no such file.
Result<std::string> get_note_content(CommandContext& ctx, std::string_view project_id, std::string_view note_id);
// A new record and an empty text in a project that exists.
Result<NoteMeta> create_note(CommandContext& ctx, std::string_view project_id, std::string_view title);
// Replaces the text; the record's updated_at follows when it can.
Status save_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id,
                 std::string_view content);
Result<NoteMeta> rename_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id,
                             std::string_view title);
// Files already gone are no failure; any other failure to remove one is.
Status delete_note(CommandContext& ctx, std::string_view project_id, std::string_view note_id);

}  // namespace tf
