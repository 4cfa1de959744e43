// Process-wide start-up state and the mode runner.
#pragma once
#include <windows.h>
#include "app/mode.h"

namespace app {

// The running executable's module handle; set once before any mode starts.
extern HINSTANCE hInst;

// The language of every text the user sees: Korean when the user's default locale is.
// Set by each window mode at its start.
extern bool korean;
void setLanguage();

// Runs one mode to its end on the calling (first) thread.
void runMode(Mode mode);

} // namespace app
