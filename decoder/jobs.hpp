#pragma once
// The jobs a decoder worker does: each takes the descriptor the core handed
// over with it and gives the reply the core reads back. Nothing here opens a
// file or writes anywhere but into the reply.
#include "decoder/protocol.hpp"
#include "fd_io.hpp"

namespace tf::decoder {

Reply run_job(const Job& job, Fd input);

// Starts every library a job uses and lets each read the files it needs at
// start (fontconfig's configuration and caches, poppler's data), so that
// later jobs need no file of their own.
void prepare_libraries();

}  // namespace tf::decoder
