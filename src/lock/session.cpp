#include "lock/session.h"
#include <utility>
#include "lock/blocker.h"
#include "lock/locale.h"
#include "lock/paint.h"
#include "lock/watch.h"
#include "lock/window.h"
#include "store/settings.h"
#include "win/geometry.h"
#include "win/instance.h"
#include "win/layer.h"

namespace lock {

std::vector<screenWin> wins;
LockState state;
std::string userName;

namespace {

const wchar_t lockClass[] = L"TesmarinLock";
// Set by the right password alone: any other program can post WM_QUIT to this thread.
bool unlocked = false;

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
                                       m.rect.left, m.rect.top, win.w, win.h, nullptr, nullptr, win::hInst,
                                       nullptr));
        if (win.hwnd) set.push_back(std::move(win));
    }
    // The decoded wallpaper is only needed until each window has its pictures.
    const Wallpaper wallpaper = loadWallpaper(set);
    for (screenWin& win : set) buildPictures(win, wallpaper);
    return set;
}

void showLockWindows() {
    // Shown without activation, so that the primary window alone gets the keys.
    for (const screenWin& win : wins) {
        ShowWindow(win.hwnd.h, SW_SHOWNOACTIVATE);
        UpdateWindow(win.hwnd.h);
    }
    for (const screenWin& win : wins)
        if (win.primary) {
            setKeyTarget(win.hwnd.h);
            SetForegroundWindow(win.hwnd.h);
            SetFocus(win.hwnd.h);
            SetTimer(win.hwnd.h, 1, 1000, nullptr);
        }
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
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void requestRebuild(HWND anyLockWindow) {
    if (rebuildPending) return;
    rebuildPending = PostMessageW(anyLockWindow, wmRebuild, 0, 0) != 0;
}

void rebuildLockWindows() {
    rebuildPending = false;
    std::vector<screenWin> fresh = createLockWindows();
    // Short of resources, the old set stays up; the next display change tries again.
    if (fresh.empty()) return;
    // The new set covers the monitors before the old one goes, so nothing shows through.
    const std::vector<screenWin> old = std::exchange(wins, std::move(fresh));
    showLockWindows();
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

void redrawPrimary() {
    for (const screenWin& win : wins)
        if (win.primary) InvalidateRect(win.hwnd.h, nullptr, FALSE);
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
    store::loadSettings();
    rememberPassword();

    // From here on an end without the password hands over to Windows' own lock; a watcher
    // that cannot start leaves the lock up all the same.
    startWatcher();
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    win::registerWindowClass(win::hInst, lockClass, lockProc, LoadCursorW(nullptr, IDC_ARROW), nullptr);
    wins = createLockWindows();
    showLockWindows();
    // Only the prompt shows the name, so reading it waits until the clock is on screen.
    userName = displayName();
    state.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;

    if (!startBlocker(state.capsLock)) state.msgLine = hookFailureText();

    runLoop();
}

} // namespace lock
