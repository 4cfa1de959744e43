// Windows of ours that take a password keep input methods out: a Korean user in Hangul mode
// would otherwise type jamo where the keys give Latin letters elsewhere.
#pragma once
#include <windows.h>

namespace win {

// Answered with 1 by such a window while it still has an input context (tests ask it: the
// context can only be read from within the window's process).
constexpr UINT wmHasInputContext = WM_APP + 11;

// Associates the window with no input context. Quietly nothing where the system has no
// input-method support to load.
void dropInputContext(HWND window);
bool hasInputContext(HWND window);

} // namespace win
