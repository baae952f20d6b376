#pragma once
// The program's start-up: everything from the process entry to the event
// loop, and the exit status.
#include "variant.hpp"

namespace tf::host {

// Exit status 0 after the main window closes; 101 (with a message on
// standard error) when start-up fails.
int run(int argc, char** argv, BuildVariant& variant);

}  // namespace tf::host
