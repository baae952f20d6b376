#pragma once
// Project ids: a slug of the title and the first eight hexadecimal digits of
// a fresh UUID, e.g. "cabled-autumn-sweater-3f9a0c1e".
#include <string>
#include <string_view>

namespace tf {

// The title lower-cased, every character that is not an ASCII letter or digit
// turned into '-', runs of '-' merged and '-' trimmed from both ends,
// "project" when nothing is left, cut to 40 bytes (it may then end in '-').
std::string slug_from_title(std::string_view title);

// slug_from_title(title), '-', and the first 8 characters of uuid.
std::string project_id_from_title(std::string_view title, std::string_view uuid);

}  // namespace tf
