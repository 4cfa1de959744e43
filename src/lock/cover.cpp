#include "lock/cover.h"
#include <algorithm>
#include <utility>
#include "lock/defence/blocker.h"
#include "lock/defence/guard.h"
#include "lock/defence/hotkeys.h"
#include "lock/prompt/locale.h"
#include "lock/screen/layout.h"
#include "lock/screen/paint.h"
#include "lock/screen/pictures.h"
#include "lock/defence/watch.h"
#include "lock/window.h"
#include "store/settings.h"
#include "win/geometry.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/power.h"

namespace lock {

std::vector<screenWin> wins;
LockState state;
std::string userName;

namespace {

// Set by the right password alone: any other program can post WM_QUIT to this thread.
bool unlocked = false;

bool rebuildPending = false;
bool shown = false;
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

const char* hookFailureText() {
    return win::korean ? "단축키 차단을 켜지 못했어요. 다시 실행해 주세요."
                       : "Could not block shortcuts. Please run again.";
}

// Ends only after the right password. A WM_QUIT from anywhere else is dropped; the end of
// the Windows session ends the process without this loop.
void runLoop() {
    MSG msg{};
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 && unlocked) return;
        if (got == 0 || got == -1) continue;
        if (!msg.hwnd && msg.message == wmHookKey) { // the keys, by one road, in the order typed
            onHookKey(unpack(msg.wParam, static_cast<uint64_t>(msg.lParam)));
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

#ifdef TESMARIN_SEAM_EARLY_KEYS
// The test copy: with the hook in place it makes the file TESMARIN_SEAM_EARLY_KEYS names, and
// waits three seconds before any window exists, so that a test can type in between.
void slowFirstWindow() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_SEAM_EARLY_KEYS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const HANDLE ready = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    Sleep(3000);
}
#else
void slowFirstWindow() {}
#endif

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
    keepPicturesOf(wins);
    if (preparePictures(wins)) showPictures();
    textFrameWanted = true;
    guardRebuilt();
}

void readyForTyping() {
    if (!textFrameWanted) return;
    textFrameWanted = false;
    for (const screenWin& win : wins)
        if (win.primary) readyTextFrame(win);
}

void retryRebuild() {
    if (rebuildWanted) rebuildLockWindows();
}

void checkBlocker() {
    const std::string_view failure = hookFailureText();
    renewBlocker();
    if (!blockerInstalled()) {
        if (state.msgLine != failure) {
            state.msgLine = failure;
            redrawPrimary();
        }
    } else if (state.msgLine == failure) {
        state.msgLine.clear();
        redrawPrimary();
    }
}

bool lockShown() {
    return shown;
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

void unlockAndQuit() {
    stopBlocker();
    stopGuard();
    hotKeysBack(hotKeysTurnedOff);
    win::requestPower(win::esContinuous);
    wipe(state.typed);
    endWatch();
    unlocked = true;
    PostQuitMessage(0);
}

void runLock() {
    // The typed password's buffer is made at its full size once and kept out of the page
    // file; nothing typed ever moves it.
    state.typed.reserve(maxTyped);
    VirtualLock(state.typed.data(), (state.typed.capacity() + 1) * sizeof(wchar_t));

    // The hook before any window: from then on every key typed comes to this thread through it,
    // in order, and waits in the queue until the loop below. Its thread puts it in place while
    // this one reads the settings and the password and starts on the wallpaper.
    state.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    const bool hookThread = beginBlocker(state.capsLock);
    store::loadSettings();
    rememberPassword();
    startPictures();
    // The program in front is remembered before any lock window takes its place; the
    // accessibility hot keys are off before the watcher, which puts them back, is told of them.
    startGuard();
    hotKeysTurnedOff = hotKeysOff();
    if (!hookThread || !awaitBlocker()) state.msgLine = hookFailureText();
    slowFirstWindow();

    win::registerWindowClass(win::hInst, win::lockWindowClass, lockProc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    WindowSet first = createLockWindows(true);
    wins = std::move(first.wins);
    rebuildWanted = !first.complete;
    // Every monitor covered in the plain colour, and the foreground asked for, before
    // anything slow: the wallpaper's pictures follow.
    showLockWindows();
    // From here on an end without the password hands over to Windows' own lock. The watcher
    // starts from a thread of its own once the screens are covered (starting a process costs
    // about as much as the first frame); one that cannot start leaves the lock up all the same.
    startWatcher();

    win::requestPower(win::lockPowerRequest(store::traySettings.LockDisplayOff));
    // Now the clock's texts (no key is handled before the loop below, so the clock view is
    // the one shown); the rest of the frame stays as it is.
    shown = true;
    for (const screenWin& win : wins)
        if (win.primary) {
            const Rect band = textBand(win.w, clockLayout(win.w, win.h, store::traySettings.WinStyle));
            const RECT texts{band.left, band.top, band.right, band.bottom};
            InvalidateRect(win.hwnd.h, &texts, FALSE);
            UpdateWindow(win.hwnd.h);
        }

    if (preparePictures(wins))
        showPictures();
    else
        readyPromptViews(); // the pictures, if any, came with the first frame
    // Only the prompt shows the name, so reading it waits until the clock is on screen.
    userName = displayName();

    runLoop();
}

} // namespace lock
