// Drawing the lock windows: the cover-cropped wallpaper on every monitor, and on the
// primary one the dimmed clock view or the prompt view, in the own or the Windows look.
#pragma once
#include <windows.h>
#include <string_view>
#include <vector>
#include "lock/session.h"
#include "lock/view.h"
#include "win/owned.h"

namespace lock {

// The desktop wallpaper, decoded no larger than the windows need it.
struct Wallpaper {
    win::OwnedBitmap bitmap; // none: the plain colour
    int w = 0, h = 0;
};
Wallpaper loadWallpaper(const std::vector<screenWin>& windows);
// The window's pictures from the wallpaper: its background, or for the primary window both
// dimmed views. Left empty (the plain colour) without a wallpaper or GDI memory.
void buildPictures(screenWin& win, const Wallpaper& wallpaper);

// Paints the window completely; the primary one shows the view.
void paint(const screenWin& win, const View& view);

void drawText(HDC dc, std::string_view text, int left, int top, int right, int bottom, HFONT f,
              COLORREF colour, UINT format);

} // namespace lock
