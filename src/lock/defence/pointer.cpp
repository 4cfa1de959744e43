#include "lock/defence/pointer.h"
#include <dwmapi.h>
#include <atomic>
#include <vector>
#include "win/instance.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/process.h"

namespace lock {

namespace {

// Set before the thread starts and read only by it.
HWND notifyWindow = nullptr;
UINT notifyMessage = 0;
Folders folders;
DWORD ownPid = 0;

win::OwnedHandle thread;
DWORD threadId = 0;

// Whether a window's program lets presses through (the lock's or an assistive program),
// looked up once per window, on the hook's thread alone.
struct Known {
    HWND window;
    DWORD pid;
    bool through;
};
std::vector<Known> known;

bool letsThrough(HWND w, DWORD pid) {
    if (pid == ownPid) return true;
    for (const Known& k : known)
        if (k.window == w && k.pid == pid) return k.through;
    if (known.size() > 256) std::erase_if(known, [](const Known& k) { return !IsWindow(k.window); });
    win::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    const bool through = process && assistiveProgram(win::imagePath(process.h), folders);
    known.push_back({w, pid, through});
    return through;
}

bool cloaked(HWND w) {
    static const auto get = win::systemFunction<decltype(&DwmGetWindowAttribute)>(L"dwmapi.dll", "DwmGetWindowAttribute");
    DWORD value = 0;
    return get && SUCCEEDED(get(w, DWMWA_CLOAKED, &value, sizeof value)) && value != 0;
}

// contestPointer's windows, written by the guard's thread and read by the hook's.
constexpr ULONGLONG contestMs = 1000;
SRWLOCK contestLock = SRWLOCK_INIT;
std::vector<HWND> contestedWindows;
ULONGLONG contestedTick = 0;

// A window found above the lock within the last second, shown at the point: where the lock
// stood at the hook's look, the press may yet reach it.
HWND contestedAt(POINT pt) {
    AcquireSRWLockShared(&contestLock);
    HWND at = nullptr;
    if (GetTickCount64() - contestedTick <= contestMs)
        for (HWND w : contestedWindows) {
            RECT r{};
            if (IsWindowVisible(w) && !IsIconic(w) && GetWindowRect(w, &r) && PtInRect(&r, pt) && !cloaked(w)) {
                at = w;
                break;
            }
        }
    ReleaseSRWLockShared(&contestLock);
    return at;
}

bool pressOrRelease(WPARAM message) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP:
    case WM_XBUTTONDOWN: case WM_XBUTTONUP:
    case WM_MOUSEWHEEL: case WM_MOUSEHWHEEL: return true;
    }
    return false;
}

bool press(WPARAM message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_XBUTTONDOWN;
}

// Movement is never looked at; a press costs a walk down the z-order to the first window
// under it, which sends no message to any window.
LRESULT CALLBACK mouseProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && pressOrRelease(wParam)) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        HWND w = windowAt(m->pt);
        DWORD pid = 0;
        if (w) GetWindowThreadProcessId(w, &pid);
        if (pid == ownPid) {
            w = contestedAt(m->pt);
            if (w) GetWindowThreadProcessId(w, &pid);
        }
        if (w && !letsThrough(w, pid)) {
            if (press(wParam)) PostMessageW(notifyWindow, notifyMessage, pid, 0);
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Windows removes a low-level hook that answered late, without telling: renewPointer puts it
// in place again, the new one before the old one goes.
constexpr UINT renewMessage = WM_APP + 1;

// Set by stopPointer alone: a WM_QUIT that another program posts to the thread ends nothing.
std::atomic<bool> stopping{false};
bool wanted = false; // between startPointer and stopPointer; the lock's thread alone

DWORD WINAPI run(void*) {
    win::OwnedHook hook(SetWindowsHookExW(WH_MOUSE_LL, mouseProc, win::hInst, 0));
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 && stopping) break;
        if (got <= 0) continue;
        if (msg.message == renewMessage && !msg.hwnd) {
            // The old hook goes only once a new one is in place.
            if (HHOOK fresh = SetWindowsHookExW(WH_MOUSE_LL, mouseProc, win::hInst, 0)) hook.reset(fresh);
        } else {
            DispatchMessageW(&msg);
        }
    }
    return 0;
}

} // namespace

HWND windowAt(POINT pt) {
    // Bounded, since windows come and go during the walk.
    HWND w = GetTopWindow(nullptr);
    for (int n = 0; w && n < 4096; ++n, w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w) || IsIconic(w)) continue;
        const LONG_PTR ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
        if ((ex & WS_EX_TRANSPARENT) && (ex & WS_EX_LAYERED)) continue;
        RECT r{};
        if (!GetWindowRect(w, &r) || !PtInRect(&r, pt) || cloaked(w)) continue;
        return w;
    }
    return nullptr;
}

void startPointer(HWND notify, UINT message, const Folders& with) {
    if (wanted) return;
    wanted = true;
    stopping = false;
    notifyWindow = notify;
    notifyMessage = message;
    folders = with;
    ownPid = GetCurrentProcessId();
    thread.reset(CreateThread(nullptr, 0, run, nullptr, 0, &threadId));
}

void renewPointer() {
    if (!wanted) return;
    // A thread that could not be made, or that ended: a new one.
    if (!thread || WaitForSingleObject(thread.h, 0) == WAIT_OBJECT_0) {
        thread.reset(CreateThread(nullptr, 0, run, nullptr, 0, &threadId));
        return;
    }
    PostThreadMessageW(threadId, renewMessage, 0, 0);
}

void contestPointer(const std::vector<HWND>& above) {
    AcquireSRWLockExclusive(&contestLock);
    contestedWindows = above;
    contestedTick = GetTickCount64();
    ReleaseSRWLockExclusive(&contestLock);
}

void stopPointer() {
    wanted = false;
    if (!thread) return;
    stopping = true;
    // Its loop ends at WM_QUIT; the hook goes with the thread, waited for only briefly.
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread.h, 500);
    thread.reset();
}

} // namespace lock
