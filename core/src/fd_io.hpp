#pragma once
// Writing through an open descriptor, for the disk storage and the archive
// writer alike.
#include <string_view>

#include "error.hpp"

namespace tf {

// Writes every byte, going on where a signal or a short write stopped it.
Status write_all(int fd, std::string_view bytes);

}  // namespace tf
