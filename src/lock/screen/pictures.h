// The lock windows' prepared pictures, kept for the whole lock and shared by the windows of
// every set: read from the cache file under the user's local application data when it holds
// them, else made from the wallpaper (and kept there for the next lock).
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "lock/screen/cachefile.h"
#include "lock/screen/layout.h"

namespace lock {

// Takes the desktop wallpaper as it is at lock start. The monitors' pictures come from the
// cache file when it holds them, before any window; otherwise the wallpaper is decoded for
// them on a thread of its own while the windows come up. A wallpaper changed while the lock shows is not
// looked at again: it shows from the next lock on.
void startPictures();

// Gives every window of the set its pictures, from those already made, the cache or the
// wallpaper. True when a window has a picture it had not before (its window needs a
// repaint). Without a usable wallpaper nothing is made and the windows keep the plain colour.
bool preparePictures(const std::vector<ScreenKind>& set);

// Once the pictures show: makes the prompt views, which wait until then; then the pictures
// made at lock start are written to the cache file for the next lock, and read from there
// (the file's pages rather than the lock's own memory).
void storePictures();

// Frees the pictures no window of the set shows.
void keepPicturesOf(const std::vector<ScreenKind>& set);

// Copies the prompt views into bitmaps of the screen's own kind. Under Wine a window is
// painted from such a bitmap several times quicker than from a section of memory or a file,
// and the first key waits for that paint; the clock views stay where they are.
void readyPromptViews();

// Copies the part r of the picture to the same place in dc; false when the picture was not
// made (the window shows the plain colour).
bool copyPicture(HDC dc, const Rect& r, const PictureKind& kind);

// The cache file's path: "wallpaper.cache" in "Tesmarin" under %LOCALAPPDATA%; empty when
// that variable is unset (then nothing is cached).
std::wstring cachePath();

} // namespace lock
