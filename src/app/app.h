// Process-wide start-up state and the mode runner.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "app/mode.h"

namespace app {

// Runs one mode to its end on the calling (first) thread; `more` are the arguments after
// the first. Returns the process's exit code.
int runMode(Mode mode, const std::vector<std::string>& more);

} // namespace app
