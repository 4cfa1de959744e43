#include "lock/session.h"
#include "app/app.h"
#include "lock/blocker.h"
#include "lock/locale.h"
#include "lock/paint.h"
#include "lock/watch.h"
#include "lock/window.h"
#include "store/settings.h"
#include "win/layer.h"

namespace lock {

std::vector<screenWin> wins;
LockState state;
std::string userName;

namespace {

const wchar_t lockClass[] = L"TesmarinLock";
// Set by the right password alone: any other program can post WM_QUIT to this thread.
bool unlocked = false;

BOOL CALLBACK monEnum(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& r = info.rcMonitor; // the full monitor: the taskbar is covered too
    screenWin win;
    win.w = r.right - r.left;
    win.h = r.bottom - r.top;
    win.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    win.hwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, lockClass, L"tesmarin", WS_POPUP | WS_VISIBLE,
                        r.left, r.top, win.w, win.h, nullptr, nullptr, app::hInst, nullptr);
    wins.push_back(win);
    return TRUE;
}

const char* hookFailureText() {
    return app::korean ? "단축키 차단을 켜지 못했어요. 다시 실행해 주세요."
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
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void createLockWindows() {
    EnumDisplayMonitors(nullptr, nullptr, monEnum, 0);
    for (const screenWin& win : wins) {
        ShowWindow(win.hwnd, SW_SHOW);
        UpdateWindow(win.hwnd);
        if (win.primary) {
            SetForegroundWindow(win.hwnd);
            SetFocus(win.hwnd);
            SetTimer(win.hwnd, 1, 1000, nullptr);
        }
    }
}

void rebuildLockWindows() {
    // The new set covers the monitors before the old one goes, so nothing shows through.
    std::vector<screenWin> old;
    old.swap(wins);
    createLockWindows();
    for (screenWin& win : old) {
        releaseCaches(win);
        DestroyWindow(win.hwnd);
    }
}

void checkBlocker() {
    const std::string_view failure = hookFailureText();
    if (!blockerInstalled()) {
        retryBlocker();
        if (state.msgLine != failure) {
            state.msgLine = failure;
            redrawPrimary();
        }
    } else if (state.msgLine == failure) {
        state.msgLine.clear();
        redrawPrimary();
    }
}

void redrawPrimary() {
    for (const screenWin& win : wins)
        if (win.primary) InvalidateRect(win.hwnd, nullptr, FALSE);
}

void unlockAndQuit() {
    stopBlocker();
    SetThreadExecutionState(ES_CONTINUOUS);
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
    app::setLanguage();
    store::loadSettings();

    loadWallpaper();

    // From here on an end without the password hands over to Windows' own lock; a watcher
    // that cannot start leaves the lock up all the same.
    startWatcher();
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    win::registerWindowClass(lockClass, lockProc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    createLockWindows();
    // Only the prompt shows the name, so reading it waits until the clock is on screen.
    userName = displayName();

    if (!startBlocker()) state.msgLine = hookFailureText();

    runLoop();
}

} // namespace lock
