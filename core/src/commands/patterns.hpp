#pragma once
// The pattern library: importing PDF and image files as patterns, listing
// and removing them, handing a pattern file to the interface, and PDF pages
// rendered through the page cache. Patterns belong to the workspace; a
// project only names the ones it uses.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "command.hpp"
#include "records/pattern.hpp"

namespace tf {

// The text after a file name's last "." when the name has a "." past its
// first character: Chart.PDF has "PDF"; .pdf, README and names that are not
// valid UTF-8 have none.
std::optional<std::string_view> file_extension(std::string_view name);
// "pdf" for pdf, "image" for png, jpg and jpeg, in any letter case.
std::optional<std::string_view> pattern_kind_for_extension(std::string_view extension);

Result<std::vector<PatternMeta>> list_patterns(CommandContext& ctx);
// Removes the pattern's folder unless a project still lists the id; a
// project.json that does not read keeps it, and the answer names that file.
Status delete_pattern(CommandContext& ctx, std::string_view pattern_id);
// The pattern file as a data URL, its media type taken from its name.
Result<DataUrl> get_pattern_asset_uri(CommandContext& ctx, std::string_view pattern_id);
// Asks for a file with the open dialog and copies it in as a new pattern
// (under the safe form of its name, paths::stored_pattern_file_name). A
// PNG or JPEG that would decode past the pictures' cap is refused
// ("IO error: the picture is WxH pixels and would need N MiB decoded, ...").
Deferred<PatternMeta> import_pattern(CommandContext& ctx, std::string_view title);
// Bytes sent by the interface, their kind told by their first bytes.
Deferred<PatternMeta> import_pattern_data(CommandContext& ctx, std::string_view title, std::string_view filename,
                                          const Bytes& data);
// One page of a PDF pattern as "data:image/jpeg;base64,...", from the
// pattern's page cache or rendered into it.
Deferred<DataUrl> render_pdf_page(CommandContext& ctx, std::string_view pattern_id, std::uint32_t page,
                                  float scale);

}  // namespace tf
