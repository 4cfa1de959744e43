// The set of lock windows, one topmost window per monitor: made, shown, replaced whole after a
// display change, asked to the front and redrawn.
#pragma once
#include <windows.h>
#include <vector>
#include "lock/defence/guard_win.h"
#include "lock/screen/cachefile.h"
#include "win/owned.h"

namespace lock {

struct screenWin {
    win::OwnedWindow hwnd;
    int x = 0, y = 0, w = 0, h = 0; // its monitor's full rectangle
    bool primary = false; // its pictures are those of the list in pictures.h
};

// The windows of the lock, on the monitors of the moment. A new set replaces it whole after a
// display change; the old one frees its windows and pictures as it goes.
extern std::vector<screenWin> wins;

// Private message of the lock windows: rebuild the set for the monitors as they are now.
constexpr UINT wmRebuild = WM_APP + 1;

// What the painter and the pictures know of a window: its size, and whether it is the primary.
ScreenKind kindOf(const screenWin& win);
// The set as the guard looks at it.
std::vector<Guarded> guardedSet();

// The first set, visible at once in the plain colour (or the cached pictures), shown and
// asked for the foreground, before anything slow.
void coverScreens();
// The wallpaper's pictures for the first set, shown once made; then the prompt views are made
// ready for the first key.
void showFirstPictures();

// Asks for a rebuild from the message queue; repeats before it runs are merged.
void requestRebuild(HWND anyLockWindow);
// The window whose WM_DISPLAYCHANGE rebuilds: the primary's. Windows sends the message to
// every top-level window, so the others' copies change nothing.
bool leadsTheSet(HWND hwnd);
void rebuildLockWindows();
// On each tick: a rebuild that could not make a whole set is tried again.
void retryRebuild();
// On each tick: what the first key's paint draws into is made ready once the set is up.
void readyForTyping(bool lockMessage);
void redrawPrimary();
// Asks for the foreground for the primary window; false when Windows refused it.
bool takeForeground();
// The last set could not be made whole: a monitor may lie open.
bool setIncomplete();
// After the right password: every lock window goes at once.
void removeWindows();

} // namespace lock
