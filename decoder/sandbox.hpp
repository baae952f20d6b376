#pragma once
// The worker's system-call filter. Once in force, for the rest of the
// process: the worker reads and writes the descriptors it holds, maps
// memory, runs threads, tells the time and exits; it opens no file (but the
// fonts and encoding data it opened before, library_files.hpp), makes no
// socket or connection, and starts no process.
#include <optional>
#include <string>

namespace tf::decoder {

// Nothing when the filter is in force; else why not (a kernel without
// seccomp, a container that forbids it), and the worker runs without it.
std::optional<std::string> enter_sandbox();

}  // namespace tf::decoder
