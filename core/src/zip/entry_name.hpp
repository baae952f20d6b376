#pragma once
#include <string_view>

namespace tf::zip {

// Whether an archive entry's name may become a path below a workspace folder:
// it does not begin with "/" or "\", has no drive prefix ("C:"), has no ".."
// part between "/" or "\" separators, and holds no NUL (which would cut the
// path short, so that the file written is not the one the name shows).
bool is_safe_entry_name(std::string_view name);

}  // namespace tf::zip
