#include "lock/window.h"
#include "lock/locale.h"
#include "lock/paint.h"
#include "lock/session.h"
#include "lock/watch.h"
#include "store/password.h"
#include "store/settings.h"
#include "win/instance.h"
#include "win/owned.h"

namespace lock {

namespace {

screenWin* recordOf(HWND hwnd) {
    for (screenWin& win : wins)
        if (win.hwnd.h == hwnd) return &win;
    return nullptr; // during creation, or a window of a replaced set
}

struct Check {
    std::string text; // a copy of the UTF-8 password, wiped after the check
    bool ok = false;
};

DWORD WINAPI checkThread(LPVOID param) {
    auto* check = static_cast<Check*>(param);
    check->ok = store::verify(check->text); // never throws: a failure is a wrong password
    return 0;
}

// The key derivation takes a few hundred milliseconds. It runs on its own thread while this
// one keeps answering sent messages; queued input waits for the result.
bool verifyAnswering(const std::string& text) {
    Check check{text, false};
    win::OwnedHandle thread(CreateThread(nullptr, 0, checkThread, &check, 0, nullptr));
    if (!thread) {
        check.ok = store::verify(text);
    } else {
        for (;;) {
            DWORD r = MsgWaitForMultipleObjects(1, &thread.h, FALSE, INFINITE, QS_SENDMESSAGE);
            if (r == WAIT_OBJECT_0) break;
            if (r != WAIT_OBJECT_0 + 1) { // the wait itself failed: the worker still uses check
                WaitForSingleObject(thread.h, INFINITE);
                break;
            }
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    wipe(check.text);
    return check.ok;
}

// The clock view's texts as last painted; the view is repainted only when they change.
std::string paintedClock;

View currentView() {
    View v;
    v.prompt = state.promptShown;
    v.maskCount = state.typed.size();
    v.message = state.msgLine;
    v.name = userName;
    v.windowsLook = store::traySettings.WinStyle;
    v.korean = win::korean;
    v.bare = !lockShown();
    if (!v.prompt) {
        v.time = nowTime();
        v.date = nowDate(v.korean);
    }
    return v;
}

void onPaint(const screenWin& win) {
    const View view = win.primary ? currentView() : View{};
    paint(win, view);
    if (win.primary && !view.prompt) paintedClock = view.time + '\n' + view.date;
}

void act(const Outcome& outcome) {
    if (outcome.unlock)
        unlockAndQuit();
    else if (outcome.redraw)
        redrawPrimary();
}

// Another program's window may have taken the foreground behind the lock; keys typed then
// are swallowed until the lock has it back.
void takeForeground() {
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    if (owner == GetCurrentProcessId()) return;
    for (const screenWin& win : wins)
        if (win.primary) {
            SetForegroundWindow(win.hwnd.h);
            SetFocus(win.hwnd.h);
        }
}

void onTimer() {
    startWatcher(); // when the first try failed
    checkBlocker();
    retryRebuild();
    for (const screenWin& win : wins)
        SetWindowPos(win.hwnd.h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    takeForeground();
    // Nothing else on either view changes with time, so most ticks paint nothing.
    if (!state.promptShown && paintedClock != nowTime() + '\n' + nowDate(win::korean)) redrawPrimary();
}

} // namespace

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY: return 0;
    case WM_PAINT:
        if (const screenWin* win = recordOf(hwnd)) {
            onPaint(*win);
            return 0;
        }
        break;
    case WM_CLOSE: return 0; // a lock window cannot be closed
    case WM_SYSCOMMAND:
        // The system's screen saver would start a second lock over this one.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
        break;
    case WM_ERASEBKGND: return 1;
    case WM_DISPLAYCHANGE:
        // Sent to every top-level window: the primary's copy alone rebuilds, after the
        // queue, since the set it would destroy is in use here.
        if (leadsTheSet(hwnd)) requestRebuild(hwnd);
        return 0;
    case wmRebuild: rebuildLockWindows(); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: // handled here, so Alt+F4 never becomes a close command
        act(onKeyDown(state, static_cast<unsigned>(wParam), steadyNow, verifyAnswering, win::korean));
        return 0;
    case WM_CHAR: act(onChar(state, static_cast<wchar_t>(wParam))); return 0;
    case WM_TIMER: onTimer(); return 0;
    case WM_LBUTTONDOWN:
        takeForeground();
        act(onClick(state));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace lock
