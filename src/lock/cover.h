// The lock screen process: one topmost window per monitor, the awake request, the
// keyboard hook, and the end after the right password.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "lock/prompt/prompt.h"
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
extern LockState state;
extern std::string userName;

// Private message of the lock windows: rebuild the set for the monitors as they are now.
constexpr UINT wmRebuild = WM_APP + 1;
// From the keyboard hook, posted to the lock's thread: every key typed while it is in place (lock/keys.h).
constexpr UINT wmHookKey = WM_APP + 10;
// Answered with a win::InputContext (win/ime.h).
constexpr UINT wmHasInputContext = WM_APP + 11;
// Answered with the number of ticks the guard has looked at (for tests).
constexpr UINT wmGuardTicks = WM_APP + 12;
// Posted to itself by a lock window that lost the foreground: the guard looks.
constexpr UINT wmGuardLook = WM_APP + 13;

// False until every window has been shown once: their first frame is the background alone.
bool lockShown();

// Runs the whole lock screen; returns after the right password.
void runLock();
// Asks for a rebuild from the message queue; repeats before it runs are merged.
void requestRebuild(HWND anyLockWindow);
// The window whose WM_DISPLAYCHANGE rebuilds: the primary's. Windows sends the message to
// every top-level window, so the others' copies change nothing.
bool leadsTheSet(HWND hwnd);
void rebuildLockWindows();
// On each tick: a rebuild that could not make a whole set is tried again.
void retryRebuild();
// On each tick: what the first key's paint draws into is made ready once the set is up.
void readyForTyping();
void redrawPrimary();
// Asks for the foreground for the primary window; false when Windows refused it.
bool takeForeground();
// The last set could not be made whole: a monitor may lie open.
bool setIncomplete();
void unlockAndQuit();

// On each tick: installs the hook afresh and shows the failure line while it is missing.
void checkBlocker();

} // namespace lock
