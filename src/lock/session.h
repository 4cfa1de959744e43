// The lock screen process: one topmost window per monitor, the awake request, the
// keyboard hook, and the end after the right password.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "lock/prompt.h"
#include "win/owned.h"

namespace lock {

struct screenWin {
    win::OwnedWindow hwnd;
    int w = 0, h = 0;
    bool primary = false;
    // Made before the window shows, from the wallpaper: the picture of another monitor, or the
    // primary's two dimmed views. Empty without a wallpaper (or GDI memory): the plain colour.
    win::Surface background;
    win::Surface clockView, promptView;
};

// The windows of the lock, on the monitors of the moment. A new set replaces it whole after a
// display change; the old one frees its windows and pictures as it goes.
extern std::vector<screenWin> wins;
extern LockState state;
extern std::string userName;

// Private message of the lock windows: rebuild the set for the monitors as they are now.
constexpr UINT wmRebuild = WM_APP + 1;
// From the keyboard hook: a key typed while another window held the foreground (lock/keys.h).
constexpr UINT wmHookKey = WM_APP + 10;
// Answered with 1 while the window has an input context (it should have none).
constexpr UINT wmHasInputContext = WM_APP + 11;

// Runs the whole lock screen; returns after the right password.
void runLock();
// Asks for a rebuild from the message queue; repeats before it runs are merged.
void requestRebuild(HWND anyLockWindow);
void rebuildLockWindows();
void redrawPrimary();
void unlockAndQuit();

// On each tick: installs the hook afresh and shows the failure line while it is missing.
void checkBlocker();

} // namespace lock
