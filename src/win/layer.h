// The thin shared layer over Windows: the message loop, window classes, control text.
#pragma once
#include <windows.h>
#include <string>

namespace win {

// Runs the calling thread's message loop until WM_QUIT (or a GetMessageW error).
// Translating before dispatching queues a key's WM_CHAR behind its WM_KEYDOWN.
void loop();

// Registers a window class of this module; the result is not checked by design.
void registerWindowClass(const wchar_t* name, WNDPROC proc, HCURSOR cursor, HBRUSH background);

// A window's text, at most its first 127 UTF-16 units, as UTF-8.
std::string getText(HWND window);

} // namespace win
