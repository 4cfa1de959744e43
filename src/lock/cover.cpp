#include "lock/cover.h"
#include <algorithm>
#include <utility>
#include "lock/screen/layout.h"
#include "lock/screen/paint.h"
#include "lock/screen/pictures.h"
#include "win/geometry.h"
#include "win/instance.h"
#include "win/layer.h"

namespace lock {

std::vector<screenWin> wins;

namespace {

bool rebuildPending = false;
// The last rebuild could not make a whole set: the next tick tries again.
bool rebuildWanted = false;
// The primary's text frame is made ready on the next tick: after the start's work, since under
// Wine starting the watcher's process makes every page written before it fault again on its
// next write, and the first key would pay for that.
bool textFrameWanted = true;

struct WindowSet {
    std::vector<screenWin> wins;
    bool complete = false; // a window on every monitor, the primary's among them
};

// Windows, one per monitor, without pictures of their own: until preparePictures has made
// them they paint the plain colour, which covers a monitor at once. The first set is made
// visible, which puts it on screen sooner than windows shown after they are made (under Wine
// by a tenth of the start-up); its primary window comes first and takes the keys the hook
// hands over from the moment it exists. A rebuilt set is made hidden and shown only once it
// is complete.
WindowSet createLockWindows(bool visible) {
    WindowSet set;
    std::vector<win::Monitor> monitors = win::monitors();
    if (monitors.empty()) // never a lock without a window: the primary screen at least
        monitors.push_back({{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true});
    std::stable_partition(monitors.begin(), monitors.end(), [](const win::Monitor& m) { return m.primary; });
    std::vector<MonitorWindow> made;
    for (const win::Monitor& m : monitors) {
        screenWin win;
        win.x = m.rect.left;
        win.y = m.rect.top;
        win.w = m.rect.width();
        win.h = m.rect.height();
        win.primary = m.primary;
        win.hwnd.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, win::lockWindowClass, L"tesmarin",
                                       WS_POPUP | (visible ? WS_VISIBLE : 0),
                                       m.rect.left, m.rect.top, win.w, win.h, nullptr, nullptr, win::hInst,
                                       nullptr));
        made.push_back({m.primary, static_cast<bool>(win.hwnd)});
        if (win.hwnd) set.wins.push_back(std::move(win));
    }
    set.complete = setComplete(made);
    return set;
}

// The window that takes the keys and carries the tick: the primary's, or in a set that could
// not make one, the first.
const screenWin* leadOf(const std::vector<screenWin>& set) {
    for (const screenWin& win : set)
        if (win.primary) return &win;
    return set.empty() ? nullptr : &set.front();
}

// Some window systems hand a painted frame to the screen only once the thread looks at its
// queue; a look that waits for nothing puts it there before the work that follows. Nothing
// is taken from the queue.
void letFrameShow() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

void showLockWindows() {
    // Shown without activation (a first set is shown already), so that the primary window
    // alone takes the foreground and the keys.
    for (const screenWin& win : wins) {
        ShowWindow(win.hwnd.h, SW_SHOWNOACTIVATE);
        UpdateWindow(win.hwnd.h);
    }
    letFrameShow();
    if (const screenWin* lead = leadOf(wins)) {
        SetForegroundWindow(lead->hwnd.h);
        SetFocus(lead->hwnd.h);
        SetTimer(lead->hwnd.h, 1, 1000, nullptr);
    }
}

// Every window repainted with its new pictures now; then they are kept for the next lock,
// and the prompt view made ready for the first key.
void showPictures() {
    for (const screenWin& win : wins) {
        InvalidateRect(win.hwnd.h, nullptr, FALSE);
        UpdateWindow(win.hwnd.h);
    }
    letFrameShow(); // before the cache file is written
    storePictures();
    readyPromptViews();
}

std::vector<ScreenKind> screensOf(const std::vector<screenWin>& set) {
    std::vector<ScreenKind> out;
    for (const screenWin& win : set) out.push_back(kindOf(win));
    return out;
}

} // namespace

bool leadsTheSet(HWND hwnd) {
    const screenWin* lead = leadOf(wins);
    return lead && lead->hwnd.h == hwnd;
}

void requestRebuild(HWND anyLockWindow) {
    if (rebuildPending) return;
    rebuildPending = PostMessageW(anyLockWindow, wmRebuild, 0, 0) != 0;
    if (rebuildPending) guardRebuilding();
}

void rebuildLockWindows() {
    rebuildPending = false;
    guardRebuilding();
    WindowSet fresh = createLockWindows(false);
    // Short of resources, the old set stays up (the new windows were never shown) and the
    // next tick tries again: a set without the primary's window would leave the primary
    // monitor open and stop the tick.
    rebuildWanted = !fresh.complete;
    if (!fresh.complete) {
        guardRebuilt();
        return;
    }
    {
        // The new set covers the monitors before the old one goes, so nothing shows through.
        const std::vector<screenWin> old = std::exchange(wins, std::move(fresh.wins));
        showLockWindows();
    }
    // A monitor of a size seen before shows its picture at once; a new size gets the plain
    // colour first and its picture after.
    keepPicturesOf(screensOf(wins));
    if (preparePictures(screensOf(wins))) showPictures();
    textFrameWanted = true;
    guardRebuilt();
}

void readyForTyping(bool lockMessage) {
    if (!textFrameWanted) return;
    textFrameWanted = false;
    for (const screenWin& win : wins)
        if (win.primary) readyTextFrame(win.hwnd.h, kindOf(win), lockMessage);
}

void retryRebuild() {
    if (rebuildWanted) rebuildLockWindows();
}

bool setIncomplete() {
    return rebuildWanted;
}

bool takeForeground() {
    const HWND front = GetForegroundWindow();
    DWORD owner = 0;
    if (front) GetWindowThreadProcessId(front, &owner);
    if (owner == GetCurrentProcessId()) return true;
    bool given = false;
    if (const screenWin* lead = leadOf(wins)) {
        given = SetForegroundWindow(lead->hwnd.h) != 0;
        SetFocus(lead->hwnd.h);
    }
    return given;
}

void redrawPrimary() {
    for (const screenWin& win : wins)
        if (win.primary) InvalidateRect(win.hwnd.h, nullptr, FALSE);
}

void removeWindows() {
    wins.clear();
}

ScreenKind kindOf(const screenWin& win) {
    return {win.w, win.h, win.primary};
}

std::vector<Guarded> guardedSet() {
    std::vector<Guarded> out;
    for (const screenWin& win : wins) out.push_back({win.hwnd.h, win.x, win.y, win.w, win.h});
    return out;
}

void coverScreens() {
    WindowSet first = createLockWindows(true);
    wins = std::move(first.wins);
    rebuildWanted = !first.complete;
    showLockWindows();
}

void showFirstPictures() {
    if (preparePictures(screensOf(wins)))
        showPictures();
    else
        readyPromptViews(); // the pictures, if any, came with the first frame
}

} // namespace lock
