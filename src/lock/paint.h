// Drawing the lock windows: the cover-cropped wallpaper on every monitor, and on the
// primary one the dimmed clock view or the prompt view, in the own or the Windows look.
#pragma once
#include <windows.h>
#include <string_view>
#include "lock/session.h"

namespace lock {

// Reads and decodes the desktop wallpaper once; none leaves the flat colour.
void loadWallpaper();
// Paints the window completely, through an off-screen frame.
void paint(screenWin& win);
// True when the clock view would now show another time or date than it last painted.
bool clockTextChanged();
// Frees a window's cached pictures (when its window set is replaced).
void releaseCaches(screenWin& win);

// A GDI font of the given character height (not cell height).
HFONT font(int height, int weight, const wchar_t* face);
void drawText(HDC dc, std::string_view text, int left, int top, int right, int bottom, HFONT f,
              COLORREF colour, UINT format);

} // namespace lock
