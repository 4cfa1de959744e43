#include "lock/session.h"
#include "app/app.h"
#include "lock/blocker.h"
#include "lock/locale.h"
#include "lock/paint.h"
#include "lock/window.h"
#include "store/settings.h"
#include "win/geometry.h"
#include "win/layer.h"

namespace lock {

std::vector<screenWin> wins;
LockState state;
std::string userName;

namespace {

const wchar_t lockClass[] = L"TesmarinLock";
HHOOK kbHook = nullptr;

bool rebuildPending = false;

// Hidden windows with their pictures made: shown by showLockWindows once they are the set.
std::vector<screenWin> createLockWindows() {
    std::vector<screenWin> set;
    std::vector<win::Monitor> monitors = win::monitors();
    if (monitors.empty()) // never a lock without a window: the primary screen at least
        monitors.push_back({{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, true});
    for (const win::Monitor& m : monitors) {
        screenWin win;
        win.w = m.rect.width();
        win.h = m.rect.height();
        win.primary = m.primary;
        win.hwnd.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, lockClass, L"tesmarin", WS_POPUP,
                                       m.rect.left, m.rect.top, win.w, win.h, nullptr, nullptr, app::hInst,
                                       nullptr));
        if (win.hwnd) set.push_back(std::move(win));
    }
    // The decoded wallpaper is only needed until each window has its pictures.
    const Wallpaper wallpaper = loadWallpaper(set);
    for (screenWin& win : set) buildPictures(win, wallpaper);
    return set;
}

void showLockWindows() {
    for (const screenWin& win : wins) {
        ShowWindow(win.hwnd.h, SW_SHOW);
        UpdateWindow(win.hwnd.h);
        if (win.primary) {
            SetForegroundWindow(win.hwnd.h);
            SetFocus(win.hwnd.h);
            SetTimer(win.hwnd.h, 1, 1000, nullptr);
        }
    }
}

const char* hookFailureText() {
    return app::korean ? "단축키 차단을 켜지 못했어요. 다시 실행해 주세요."
                       : "Could not block shortcuts. Please run again.";
}

} // namespace

void requestRebuild(HWND anyLockWindow) {
    if (rebuildPending) return;
    rebuildPending = PostMessageW(anyLockWindow, wmRebuild, 0, 0) != 0;
}

void rebuildLockWindows() {
    rebuildPending = false;
    // The new set covers the monitors before the old one goes, so nothing shows through.
    std::vector<screenWin> old = std::move(wins);
    wins = createLockWindows();
    showLockWindows();
}

void redrawPrimary() {
    for (const screenWin& win : wins)
        if (win.primary) InvalidateRect(win.hwnd.h, nullptr, FALSE);
}

void unlockAndQuit() {
    if (kbHook) UnhookWindowsHookEx(kbHook);
    kbHook = nullptr;
    SetThreadExecutionState(ES_CONTINUOUS);
    wipe(state.typed);
    PostQuitMessage(0);
}

void runLock() {
    app::setLanguage();
    store::loadSettings();

    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    win::registerWindowClass(lockClass, lockProc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    wins = createLockWindows();
    showLockWindows();
    // Only the prompt shows the name, so reading it waits until the clock is on screen.
    userName = displayName();

    kbHook = SetWindowsHookExW(WH_KEYBOARD_LL, kbProc, app::hInst, 0);
    if (!kbHook) state.msgLine = hookFailureText();

    win::loop();
}

} // namespace lock
