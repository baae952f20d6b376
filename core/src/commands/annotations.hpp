#pragma once
// What a project lays over each page of a pattern: bars and a drawing layer,
// one file per page, stored as the interface sends them.
#include <cstdint>
#include <string_view>

#include "command.hpp"
#include "records/annotation.hpp"

namespace tf {

// The page's record, or an empty one (stamped now) when the page was never
// saved. Any other failure to read is an error, never an empty page.
Result<AnnotationPage> get_annotations(CommandContext& ctx, std::string_view pattern_id, std::uint32_t page,
                                       std::string_view project_id);
// Writes the record whole to the file its own pattern id and page name.
Status save_annotations(CommandContext& ctx, const AnnotationPage& annotation, std::string_view project_id);

}  // namespace tf
