// The set-up dialogs' controls: made, placed and measured the same way in each.
#pragma once
#include <windows.h>
#include "setup/layout.h"

namespace setup {

// A visible child of parent, placed and given the font by the dialog's layout.
HWND makeControl(HWND parent, const wchar_t* cls, const char* text, DWORD style, int id);
void place(HWND control, const Box& b);
// The height of text (UTF-8) in font f when it wraps at width, as a left-aligned static
// control draws it; 0 when window's display cannot be asked.
int wrappedTextHeight(HWND window, HFONT f, const char* text, int width);

} // namespace setup
