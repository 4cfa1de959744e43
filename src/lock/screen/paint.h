// Drawing a lock window: the cover-cropped wallpaper on every monitor, and on the primary one
// the dimmed clock view or the prompt view, in the own or the Windows look.
#pragma once
#include <windows.h>
#include <string_view>
#include "lock/screen/cachefile.h"
#include "lock/screen/view.h"

namespace lock {

// Paints the window completely; the primary one shows the view.
void paint(HWND hwnd, const ScreenKind& screen, const View& view);
// Makes the primary's text frame large enough for either view (with the owner's message, when
// there is one) and writes it once, so that the first key's paint finds it ready with its
// memory in.
void readyTextFrame(HWND hwnd, const ScreenKind& screen, bool lockMessage);

void drawText(HDC dc, std::string_view text, int left, int top, int right, int bottom, HFONT f,
              COLORREF colour, UINT format);

} // namespace lock
