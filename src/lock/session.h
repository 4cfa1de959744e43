// The lock screen process: one topmost window per monitor, the awake request, the
// keyboard hook, and the end after the right password.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "lock/entry.h"

namespace lock {

struct screenWin {
    HWND hwnd = nullptr;
    int w = 0, h = 0;
    bool primary = false;
    // Cached off-screen pictures, built at the first paint: the cover-cropped wallpaper
    // (or flat fill), and for the primary window the frame and the two dimmed views.
    HDC bgDC = nullptr;
    HDC frameDC = nullptr;
    HDC clockDC = nullptr;
    HDC promptDC = nullptr;
};

extern std::vector<screenWin> wins;
extern LockState state;
extern std::string userName;

// Runs the whole lock screen; returns after the right password.
void runLock();
void createLockWindows();
void rebuildLockWindows();
void redrawPrimary();
void unlockAndQuit();

// The keyboard hook on its own thread (blocker.cpp). startBlocker returns whether the hook
// is installed; retryBlocker asks the thread to try again while it is not; stopBlocker
// removes it and ends the thread.
bool startBlocker();
bool blockerInstalled();
void retryBlocker();
void stopBlocker();
// On each tick: retries a missing hook and shows the failure line while it is missing.
void checkBlocker();

} // namespace lock
