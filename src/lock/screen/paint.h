// Drawing the lock windows: the cover-cropped wallpaper on every monitor, and on the
// primary one the dimmed clock view or the prompt view, in the own or the Windows look.
#pragma once
#include <windows.h>
#include <functional>
#include <string_view>
#include <vector>
#include "lock/screen/cachefile.h"
#include "lock/screen/layout.h"
#include "lock/cover.h"
#include "lock/screen/view.h"
#include "win/owned.h"

namespace lock {

// The desktop wallpaper, decoded no larger than the windows need it.
struct Wallpaper {
    win::OwnedBitmap bitmap; // none: the plain colour
    int w = 0, h = 0;
};
// Decoded no smaller than any of the sizes needs, which are asked for once the image's own
// size is known; none when the file does not decode.
Wallpaper decodeWallpaper(const wchar_t* path, const std::function<std::vector<Size>()>& sizes);
// Draws the wallpaper cover-cropped into each picture (a memory DC of its size), the
// primary's views dimmed. False when a picture could not be drawn whole.
bool drawPictures(const Wallpaper& wallpaper, const std::vector<PictureKind>& wanted,
                  const std::vector<HDC>& targets);

// Paints the window completely; the primary one shows the view.
void paint(const screenWin& win, const View& view);
// Makes the primary's text frame large enough for either view and writes it once, so that
// the first key's paint finds it ready with its memory in.
void readyTextFrame(const screenWin& win);

void drawText(HDC dc, std::string_view text, int left, int top, int right, int bottom, HFONT f,
              COLORREF colour, UINT format);

} // namespace lock
