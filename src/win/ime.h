// Windows of ours that take a password keep input methods out: a Korean user in Hangul mode
// would otherwise type jamo where the keys give Latin letters elsewhere.
#pragma once
#include <windows.h>

namespace win {

// Answered with an InputContext by such a window (tests ask it: the context can only be read
// from within the window's process). Every answer is non-zero, so a window that does not
// answer (0) is told apart from one without a context.
constexpr UINT wmHasInputContext = WM_APP + 11;
enum class InputContext : LRESULT {
    none = 1,      // the window has no input context, as it should
    present = 2,   // it has one
    noSupport = 3, // the system's input-method support could not be loaded: nothing was asked
};

// Associates the window with no input context. Quietly nothing where the system has no
// input-method support to load.
void dropInputContext(HWND window);
InputContext inputContextOf(HWND window);

} // namespace win
