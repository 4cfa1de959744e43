// The two values every subsystem reads, set once at the start of the process: the
// instance handle and the language of the texts.
#pragma once
#include <windows.h>

namespace win {

// The running executable's module handle; set by the entry point before any mode starts.
extern HINSTANCE hInst;

// The language of every text the user sees: Korean when the user's default locale is.
// Set before any window mode runs.
extern bool korean;

} // namespace win
