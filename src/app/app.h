// Process-wide start-up state and the mode runner.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "app/mode.h"

namespace app {

// The running executable's module handle; set once before any mode starts.
extern HINSTANCE hInst;

// The language of every text the user sees: Korean when the user's default locale is.
// Set by each window mode at its start.
extern bool korean;
void setLanguage();

// Runs one mode to its end on the calling (first) thread; `more` are the arguments after
// the first. Returns the process's exit code.
int runMode(Mode mode, const std::vector<std::string>& more);

} // namespace app
