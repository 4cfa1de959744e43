// The desktop wallpaper as the lock's pictures are made from it: decoded no larger than the
// windows need it, then cover-cropped into each picture, the primary's views dimmed.
#pragma once
#include <windows.h>
#include <functional>
#include <vector>
#include "lock/screen/cachefile.h"
#include "lock/screen/layout.h"
#include "win/owned.h"

namespace lock {

// The black layer over the primary's clock and prompt views: its alpha for each.
constexpr BYTE clockDim = 40, promptDim = 110;
constexpr BYTE dimOf(Shade shade) {
    return shade == Shade::prompt ? promptDim : clockDim;
}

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

} // namespace lock
