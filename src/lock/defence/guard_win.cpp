#include "lock/defence/guard_win.h"
#include <dwmapi.h>
#include <propsys.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wtsapi32.h>
#include <algorithm>
#include <optional>
#include "lock/defence/blocker.h"
#include "lock/defence/guard.h"
#include "lock/defence/handover.h"
#include "store/log.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/power.h"
#include "win/process.h"
#include "win/utf.h"

namespace lock {

namespace {

GuardState rule;
GuardCalls calls;
unsigned long tickCount = 0;

int64_t nowMs() {
    return static_cast<int64_t>(GetTickCount64());
}

// The program in front as the lock started; held by handle, so a reused id is not it.
win::OwnedHandle starter;
DWORD starterPid = 0;

std::wstring windowsFolder, commonFiles;
DWORD ownIntegrity = SECURITY_MANDATORY_MEDIUM_RID;

// User input since the last tick: the keys the hook saw (it swallows some before the system
// counts them as the last input, depending on the build) and the system's last input time.
DWORD lastInputTime = 0;
unsigned long lastKeys = 0;

// While Windows' lock is given up on, the foreground asked back and refused is written once.
bool refusalWritten = false;

bool rebuilding = false;
int ticksSinceRebuild = 2;

// The desktop's extent and monitor count when the set was made: Windows moves windows itself
// as monitors come and go, before the display change reaches the lock.
struct Layout {
    int x, y, w, h, monitors;
    bool operator==(const Layout&) const = default;
};
Layout layoutNow() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_CMONITORS)};
}
Layout setLayout{};
bool touchOffWanted = true;
bool firstTick = true;

HWND sessionWindow = nullptr; // lives for the process

DWORD ownerOf(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}

std::wstring imagePath(DWORD pid) {
    win::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    return process ? win::imagePath(process.h) : std::wstring();
}

std::string executableOf(DWORD pid) {
    std::wstring path = imagePath(pid);
    if (path.empty()) return "pid " + std::to_string(pid);
    if (const size_t slash = path.find_last_of(L"\\/"); slash != path.npos) path.erase(0, slash + 1);
    return win::fromUtf16(path.data(), path.size());
}

// The process's mandatory integrity level; none when its token cannot be read.
std::optional<DWORD> integrityOf(HANDLE process) {
    static const auto openToken =
        win::systemFunction<decltype(&OpenProcessToken)>(L"advapi32.dll", "OpenProcessToken");
    static const auto tokenInfo =
        win::systemFunction<decltype(&GetTokenInformation)>(L"advapi32.dll", "GetTokenInformation");
    static const auto subCount =
        win::systemFunction<decltype(&GetSidSubAuthorityCount)>(L"advapi32.dll", "GetSidSubAuthorityCount");
    static const auto sub = win::systemFunction<decltype(&GetSidSubAuthority)>(L"advapi32.dll", "GetSidSubAuthority");
    if (!openToken || !tokenInfo || !subCount || !sub) return std::nullopt;
    HANDLE raw = nullptr;
    if (!openToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
    win::OwnedHandle token(raw);
    alignas(8) BYTE buffer[256];
    DWORD size = 0;
    if (!tokenInfo(token.h, TokenIntegrityLevel, buffer, sizeof buffer, &size)) return std::nullopt;
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    const UCHAR n = *subCount(sid);
    if (n == 0) return std::nullopt;
    return *sub(sid, n - 1);
}

bool blindTo(DWORD pid) {
    win::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return true;
    const std::optional<DWORD> level = integrityOf(process.h);
    return !level || *level > ownIntegrity;
}

bool starterIs(DWORD pid) {
    return starter && pid == starterPid && WaitForSingleObject(starter.h, 0) == WAIT_TIMEOUT;
}

bool assistive(DWORD pid) {
    return assistiveProgram(imagePath(pid), windowsFolder, commonFiles);
}

// The foreground as the rule sees it, looked up afresh only when it changes.
struct FrontFacts {
    HWND window = nullptr;
    DWORD pid = 0;
    Front front = Front::none;
    bool blind = false;
};
FrontFacts lastFront;

FrontFacts frontNow() {
    HWND w = GetForegroundWindow();
    if (w == GetDesktopWindow()) w = nullptr; // Wine names the desktop when nothing is in front
    const DWORD pid = ownerOf(w);
    if (w == lastFront.window && pid == lastFront.pid) return lastFront;
    FrontFacts f{w, pid, Front::none, false};
    if (!w || !pid)
        f.front = Front::none;
    else if (pid == GetCurrentProcessId())
        f.front = Front::lock;
    else {
        f.front = starterIs(pid) ? Front::starter : assistive(pid) ? Front::assistive : Front::other;
        f.blind = blindTo(pid);
    }
    lastFront = f;
    return f;
}

bool inputSinceLastTick(bool consume) {
    LASTINPUTINFO info{sizeof info, 0};
    const DWORD time = GetLastInputInfo(&info) ? info.dwTime : lastInputTime;
    const unsigned long keys = keysSeen();
    const bool input = time != lastInputTime || keys != lastKeys;
    if (consume) {
        lastInputTime = time;
        lastKeys = keys;
    }
    return input;
}

bool cloaked(HWND w) {
    static const auto get = win::systemFunction<decltype(&DwmGetWindowAttribute)>(L"dwmapi.dll", "DwmGetWindowAttribute");
    DWORD value = 0;
    return get && SUCCEEDED(get(w, DWMWA_CLOAKED, &value, sizeof value)) && value != 0;
}

// Other programs' windows above a lock window and over its monitor, top first: visible, not
// cloaked, not empty, not click-through, neither assistive nor the shell's.
struct AboveSearch {
    std::vector<std::pair<HWND, RECT>> pending; // lock windows not yet passed in the z-order
    std::vector<uint64_t> found;
    DWORD firstPid = 0;
};

bool coversSomething(HWND w) {
    if (!IsWindowVisible(w) || IsIconic(w)) return false;
    const LONG_PTR ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
    // Click-through and see-through only together: an opaque window that lets clicks pass
    // still shows what it draws.
    if ((ex & WS_EX_TRANSPARENT) && (ex & WS_EX_LAYERED)) return false;
    if (ex & WS_EX_LAYERED) {
        BYTE alpha = 255;
        DWORD flags = 0;
        if (GetLayeredWindowAttributes(w, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == 0) return false;
    }
    return !cloaked(w);
}

// Whether a window's program is left alone above the lock (Windows' assistive programs and
// shell hosts), looked up once per window: a window's process never changes.
struct Exemption {
    HWND window;
    DWORD pid;
    bool exempt;
};
std::vector<Exemption> exemptions;

bool exemptAbove(HWND w, DWORD pid) {
    for (const Exemption& e : exemptions)
        if (e.window == w && e.pid == pid) return e.exempt;
    const std::wstring path = imagePath(pid);
    const bool exempt = assistiveProgram(path, windowsFolder, commonFiles) || shellHost(path, windowsFolder);
    exemptions.push_back({w, pid, exempt});
    return exempt;
}

BOOL CALLBACK aboveEach(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<AboveSearch*>(param);
    const auto mine = std::find_if(s->pending.begin(), s->pending.end(), [w](const auto& p) { return p.first == w; });
    if (mine != s->pending.end()) {
        s->pending.erase(mine);
        return !s->pending.empty();
    }
    const DWORD pid = ownerOf(w);
    if (pid == GetCurrentProcessId() || !coversSomething(w)) return TRUE;
    RECT r{}, overlap{};
    if (!GetWindowRect(w, &r)) return TRUE;
    const bool over = std::any_of(s->pending.begin(), s->pending.end(),
                                  [&](const auto& p) { return IntersectRect(&overlap, &r, &p.second) != 0; });
    if (!over) return TRUE;
    if (exemptAbove(w, pid)) return TRUE;
    if (s->found.empty()) s->firstPid = pid;
    s->found.push_back(reinterpret_cast<uint64_t>(w));
    return TRUE;
}

AboveSearch windowsAbove(const std::vector<Guarded>& set) {
    AboveSearch s;
    std::erase_if(exemptions, [](const Exemption& e) { return !IsWindow(e.window); });
    for (const Guarded& win : set) s.pending.push_back({win.hwnd, {win.x, win.y, win.x + win.w, win.y + win.h}});
    if (!s.pending.empty()) EnumWindows(aboveEach, reinterpret_cast<LPARAM>(&s));
    return s;
}

// Whether the window shows on the virtual desktop in view; unknown counts as yes.
bool onCurrentDesktop(HWND w) {
    static IVirtualDesktopManager* manager = [] { // lives for the process
        IVirtualDesktopManager* m = nullptr;
        const auto init = win::systemFunction<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
        const auto create = win::systemFunction<decltype(&CoCreateInstance)>(L"ole32.dll", "CoCreateInstance");
        if (!init || !create || FAILED(init(nullptr, COINIT_APARTMENTTHREADED))) return m;
        if (FAILED(create(CLSID_VirtualDesktopManager, nullptr, CLSCTX_ALL, IID_IVirtualDesktopManager,
                          reinterpret_cast<void**>(&m))))
            m = nullptr;
        return m;
    }();
    BOOL on = TRUE;
    return !manager || FAILED(manager->IsWindowOnCurrentVirtualDesktop(w, &on)) || on;
}

// Each lock window put right where it is not whole; what was wrong, for the log, or empty.
// A window on another desktop, or cloaked, can only be replaced: new windows appear on the
// desktop in view.
std::string makeWhole(const std::vector<Guarded>& set) {
    std::string how;
    bool replace = false;
    for (const Guarded& win : set) {
        const HWND w = win.hwnd;
        const char* wrong = nullptr;
        if (IsIconic(w)) {
            wrong = "최소화";
            ShowWindow(w, SW_SHOWNOACTIVATE); // restores it without taking the foreground
        } else if (!IsWindowVisible(w)) {
            wrong = "숨김";
            ShowWindow(w, SW_SHOWNOACTIVATE);
        }
        RECT r{};
        GetWindowRect(w, &r);
        if (r.left != win.x || r.top != win.y || r.right - r.left != win.w || r.bottom - r.top != win.h) {
            if (!wrong) wrong = "이동";
            SetWindowPos(w, HWND_TOPMOST, win.x, win.y, win.w, win.h, SWP_NOACTIVATE);
        }
        if (cloaked(w) || !onCurrentDesktop(w)) {
            if (!wrong) wrong = "다른 데스크톱";
            replace = true;
        }
        if (wrong && how.empty()) how = wrong;
    }
    if (replace) calls.requestRebuild();
    return how;
}

// Touch edge swipes off while a lock window is the active full-screen window (the property's
// page names Windows 8 to 10 1703; later builds are checked by hand).
// Aero Peek neither shows through the lock windows nor shows the desktop in their place (the
// taskbar's Peek and thumbnails over an idle lock); set with the touch edges, at the first tick
// after a set is made, since dwmapi is loaded then anyway.
void peekOff(const std::vector<Guarded>& set) {
    static const auto setAttribute =
        win::systemFunction<decltype(&DwmSetWindowAttribute)>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (!setAttribute) return;
    const BOOL on = TRUE;
    for (const Guarded& win : set) {
        setAttribute(win.hwnd, DWMWA_EXCLUDED_FROM_PEEK, &on, sizeof on);
        setAttribute(win.hwnd, DWMWA_DISALLOW_PEEK, &on, sizeof on);
    }
}

void touchEdgesOff(const std::vector<Guarded>& set) {
    static const auto store =
        win::systemFunction<decltype(&SHGetPropertyStoreForWindow)>(L"shell32.dll", "SHGetPropertyStoreForWindow");
    if (!store) return;
    static const PROPERTYKEY disableTouch = {{0x32CE38B2, 0x2C9A, 0x41B1, {0x9B, 0xC5, 0xB3, 0x78, 0x43, 0x94, 0xAA, 0x44}}, 2};
    for (const Guarded& win : set) {
        IPropertyStore* raw = nullptr;
        if (FAILED(store(win.hwnd, IID_IPropertyStore, reinterpret_cast<void**>(&raw))) || !raw) continue;
        win::Com<IPropertyStore> props;
        props.p = raw;
        PROPVARIANT on{};
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        props.p->SetValue(disableTouch, on);
    }
}

void log(std::string_view entry) {
    store::wlog(entry);
}

void handOverNow(const std::string& why) {
    beginRound(rule.windows, why, systemCalls());
}

bool screenSaverRunning() {
    BOOL running = FALSE;
    return SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) && running;
}

void takeForegroundFor(const FrontFacts& f) {
    if (calls.takeForeground()) {
        refusalWritten = false;
        return;
    }
    if (rule.windows.phase == Phase::gaveUp && refusalWritten) return; // asked again every tick
    refusalWritten = rule.windows.phase == Phase::gaveUp;
    log(foregroundRefusedLogLine(executableOf(f.pid)));
}

void act(const GuardAction& a, const FrontFacts& f, const AboveSearch& above, const std::string& how) {
    if (a.askForeground) takeForegroundFor(f);
    calls.showClickFirst(a.clickFirst);
    switch (a.handOver) {
    case Cause::none: return;
    case Cause::foreground: handOverNow(focusLostLogLine(executableOf(f.pid))); return;
    case Cause::above: handOverNow(aboveLogLine(executableOf(above.firstPid))); return;
    case Cause::exposed: handOverNow(exposedLogLine(how)); return;
    case Cause::uncovered: handOverNow(exposedLogLine("모니터를 덮지 못함")); return;
    }
}

// WM_WTSSESSION_CHANGE of the guard's window.
void onSession(WPARAM wParam) {
    switch (wParam) {
    case WTS_SESSION_LOCK:
    case WTS_CONSOLE_DISCONNECT:
    case WTS_REMOTE_DISCONNECT:
        // Any program can send this message, to any window: the session's own state decides.
        if (sessionLock() != SessionLock::locked) return;
        if (rule.windows.phase == Phase::asking) log(windowsLockedLogLine);
        rule.windows.phase = Phase::locked;
        return;
    case WTS_SESSION_UNLOCK:
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
        // Re-armed only from a lock the session's state confirmed, and that it now says is
        // over: a forged unlock, or one the state cannot confirm, leaves every intruder in view.
        if (rule.windows.phase != Phase::locked || sessionLock() != SessionLock::unlocked) return;
        rearm(rule, nowMs());
        calls.takeForeground();
        return;
    }
}

LRESULT CALLBACK sessionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_WTSSESSION_CHANGE) {
        onSession(wParam);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The first tick's work: none of it may hold up the first frame.
void startLooking() {
    wchar_t folder[MAX_PATH]{};
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) windowsFolder.assign(folder, n);
    static const auto regGet = win::systemFunction<decltype(&RegGetValueW)>(L"advapi32.dll", "RegGetValueW");
    if (regGet) {
        wchar_t common[MAX_PATH]{};
        DWORD size = sizeof common;
        if (regGet(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir",
                   RRF_RT_REG_SZ, nullptr, common, &size) == ERROR_SUCCESS)
            commonFiles = common;
        const auto policy = [&](HKEY root) {
            DWORD value = 0, bytes = sizeof value;
            return regGet(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                          L"DisableLockWorkstation", RRF_RT_REG_DWORD, nullptr, &value, &bytes) == ERROR_SUCCESS &&
                   value != 0;
        };
        // Every way this lock fails closed ends in Windows' lock.
        if (policy(HKEY_CURRENT_USER) || policy(HKEY_LOCAL_MACHINE)) log(lockDisabledLogLine);
    }
    if (const auto own = integrityOf(GetCurrentProcess())) ownIntegrity = *own;

    static const wchar_t sessionClass[] = L"TesmarinGuard";
    win::registerWindowClass(win::hInst, sessionClass, sessionProc, nullptr, nullptr);
    sessionWindow = CreateWindowExW(0, sessionClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win::hInst, nullptr);
    static const auto registerFor = win::systemFunction<decltype(&WTSRegisterSessionNotification)>(
        L"wtsapi32.dll", "WTSRegisterSessionNotification");
    if (sessionWindow && registerFor) registerFor(sessionWindow, NOTIFY_FOR_THIS_SESSION);

    // Toasts show above every window unless Windows holds them back for a full-screen program.
    if (win::userNotificationState() == QUNS_ACCEPTS_NOTIFICATIONS) log(notificationsShowLogLine);
    inputSinceLastTick(true);
}

// The set matters on ticks alone.
void lookNow(bool tick, const std::vector<Guarded>& set = {}, bool incomplete = false) {
    const FrontFacts f = frontNow();
    Sight s;
    s.tick = tick;
    s.nowMs = nowMs();
    s.front = f.front;
    s.window = reinterpret_cast<uint64_t>(f.window);
    s.blind = f.blind;
    s.input = inputSinceLastTick(tick);
    s.quiet = screenSaverRunning();
    s.settling = rebuilding || ticksSinceRebuild < 2;
    if (tick && !rebuilding && !set.empty() && !(layoutNow() == setLayout)) {
        s.settling = true;
        calls.requestRebuild(); // also where no display change message comes
    }
    AboveSearch above;
    std::string how;
    if (tick) {
        above = windowsAbove(set);
        s.above = above.found;
        how = makeWhole(set);
        s.exposed = !how.empty();
        s.uncovered = incomplete;
    }
    act(look(rule, s), f, above, how);
}

} // namespace

void startGuard(const GuardCalls& with) {
    calls = with;
    const HWND front = GetForegroundWindow();
    const DWORD pid = ownerOf(front);
    // The shell's own screens (Task View, Start) would pass for the program in front when the
    // lock starts over the desktop or the taskbar.
    if (!pid || pid == GetCurrentProcessId() || pid == ownerOf(GetShellWindow()) ||
        pid == ownerOf(FindWindowW(L"Shell_TrayWnd", nullptr)))
        return;
    starter.reset(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (starter) starterPid = pid;
}

void guardTick(const std::vector<Guarded>& set, bool incomplete) {
    if (firstTick) {
        firstTick = false;
        setLayout = layoutNow();
        startLooking();
    }
    ++tickCount;
    // A missed unlock: the session's own state says so.
    if (rule.windows.phase == Phase::locked && sessionLock() == SessionLock::unlocked) rearm(rule, nowMs());
    if (touchOffWanted) {
        touchOffWanted = false;
        touchEdgesOff(set);
        peekOff(set);
    }
    followRound(rule.windows, systemCalls()); // given up: the rule keeps what stands there in view
    lookNow(true, set, incomplete);
    if (!rebuilding && ticksSinceRebuild < 2) ++ticksSinceRebuild;
}

void guardForeground() {
    if (!firstTick) lookNow(false);
}

void guardRebuilding() {
    rebuilding = true;
}

void guardRebuilt() {
    rebuilding = false;
    setLayout = layoutNow();
    ticksSinceRebuild = 0;
    touchOffWanted = true;
}

void stopGuard() {
    static const auto unregisterFor = win::systemFunction<decltype(&WTSUnRegisterSessionNotification)>(
        L"wtsapi32.dll", "WTSUnRegisterSessionNotification");
    if (sessionWindow && unregisterFor) unregisterFor(sessionWindow);
}

unsigned long guardTicks() {
    return tickCount;
}

} // namespace lock
