#include "lock/defence/guard_win.h"
#include <dwmapi.h>
#include <propsys.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wtsapi32.h>
#include <algorithm>
#include <optional>
#include <utility>
#include "lock/defence/blocker.h"
#include "lock/defence/guard.h"
#include "lock/defence/handover.h"
#include "lock/defence/pointer.h"
#include "lock/defence/shell.h"
#include "store/log.h"
#include "store/policy.h"
#include "store/policy_win.h"
#include "store/settings.h"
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

Folders folders;
DWORD ownIntegrity = SECURITY_MANDATORY_MEDIUM_RID;

// When the user last gave input: the keys the hook saw (it swallows some before the system
// counts them as the last input, depending on the build), pointer, touch and pen input from
// Raw Input (gestures may not move the system's last input time), and that time itself.
unsigned long lastKeys = 0;
int64_t lastInputMs = -inputRecentMs;

// While Windows' lock is given up on, the foreground asked back and refused is written once.
bool refusalWritten = false;

// Windows' own inactivity limit, read with the policies; 0: none.
int64_t windowsLimitMs = 0;

// The policies as they stand now; the tray writes their problems to the log, the lock does not.
void readGuardPolicies() {
    store::readPolicies(false);
    windowsLimitMs = store::readWindowsLockLimit() * 1000;
#ifdef TESMARIN_SEAM_SESSION
    // What the lock passes on, for the test copy's record: a line at each read.
    const auto& p = store::policies;
    seamAppend(L"TESMARIN_SEAM_POLICY_LOG",
               "notifications=" + std::to_string(store::withPolicies(store::traySettings, p).LockOnNotification) +
                   " message=" + p.lockMessage.value_or("") + "\n");
#endif
}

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
// Messages and timers of the guard's own window.
constexpr UINT wmPressed = WM_APP + 1; // from the pointer's thread: wParam, the pressed window's process
constexpr UINT wmLookAgain = WM_APP + 2;
constexpr UINT wmPolicyChanged = WM_APP + 3; // from the policy keys' watch
constexpr UINT_PTR timerPoll = 1, timerAskBack = 2, timerAgain = 3;
// A window of a program's covered again is looked at again this soon: one that keeps raising
// itself is then seen back above well before the next poll.
constexpr UINT againMs = 100;
// The z-order has no documented event: it is looked at this often as well.
constexpr UINT pollMs = 250;

win::OwnedWinEvent foregroundEvents, showEvents, minimiseEvents, hideEvents, moveEvents, cloakEvents;
bool looking = false, lookAgain = false;
// What stood above at the last look: a touch or pen contact then lands on it.
bool usableAbove = false;
DWORD usableAbovePid = 0;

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

// The programs the lock started, held by handle like the starter, while they run; and whether a
// start is under way, since when.
struct Started {
    win::OwnedHandle process;
    DWORD pid;
};
std::vector<Started> started;
int startsUnderWay = 0; // one start may run inside another's call, which pumps messages
int64_t startingSinceMs = 0;
// A start that never says it is over (a call that never returns, from a message loop inside it)
// stops counting after this long.
constexpr int64_t startingAtMostMs = 10000;

bool startedIs(DWORD pid) {
    std::erase_if(started, [](const Started& p) { return WaitForSingleObject(p.process.h, 0) != WAIT_TIMEOUT; });
    return std::any_of(started.begin(), started.end(), [pid](const Started& p) { return p.pid == pid; });
}

// A window's program and class, looked up once per window: neither ever changes.
struct WindowRecord {
    HWND window;
    DWORD pid;
    std::wstring path, windowClass;
};
std::vector<WindowRecord> records;

const WindowRecord& recordOf(HWND w, DWORD pid) {
    for (const WindowRecord& r : records)
        if (r.window == w && r.pid == pid) return r;
    if (records.size() > 256) std::erase_if(records, [](const WindowRecord& r) { return !IsWindow(r.window); });
    wchar_t name[256]{};
    const int n = GetClassNameW(w, name, 256);
    records.push_back({w, pid, imagePath(pid), std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0)});
    return records.back();
}

// In front, a window's size does not matter (shell.h).
Shown shownOf(HWND w, DWORD pid, bool inFront, bool tall = false, bool small = false) {
    const WindowRecord& r = recordOf(w, pid);
    return shownAs({r.path, r.windowClass, inFront, tall, small}, folders);
}

std::string classOf(HWND w, DWORD pid) {
    const std::wstring& c = recordOf(w, pid).windowClass;
    return win::fromUtf16(c.data(), c.size());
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
    else if (startedIs(pid)) {
        f.front = Front::started;
        f.blind = blindTo(pid);
    } else {
        // A view of the shell first: the starter may be Explorer itself.
        const Shown shown = shownOf(w, pid, true);
        f.front = shown == Shown::shellView   ? Front::shellView
                  : shown == Shown::assistive ? Front::assistive
                  : starterIs(pid)            ? Front::starter
                                              : Front::other;
        f.blind = blindTo(pid);
    }
    lastFront = f;
    return f;
}

// Whether the user gave input lately; the keys and the system's time are read at each look.
bool inputLately() {
    const int64_t now = nowMs();
    const unsigned long keys = keysSeen();
    if (keys != lastKeys) {
        lastKeys = keys;
        lastInputMs = now;
    }
    LASTINPUTINFO info{sizeof info, 0};
    if (GetLastInputInfo(&info)) {
        const DWORD ago = GetTickCount() - info.dwTime; // both wrap together
        lastInputMs = std::max(lastInputMs, now - static_cast<int64_t>(ago));
    }
    return now - lastInputMs < inputRecentMs;
}

bool cloaked(HWND w) {
    static const auto get = win::systemFunction<decltype(&DwmGetWindowAttribute)>(L"dwmapi.dll", "DwmGetWindowAttribute");
    DWORD value = 0;
    return get && SUCCEEDED(get(w, DWMWA_CLOAKED, &value, sizeof value)) && value != 0;
}

// Other programs' windows above a lock window and over its monitor, top first: visible, not
// cloaked, not empty, not see-through and click-through, not assistive; each with what it is.
struct AboveSearch {
    std::vector<std::pair<HWND, RECT>> pending; // lock windows not yet passed in the z-order
    std::vector<Above> found;
    std::vector<std::pair<HWND, DWORD>> owners; // beside found
    // The first window of a kind, for the log.
    std::pair<HWND, DWORD> first(Shown kind) const {
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].shown == kind) return owners[i];
        return {nullptr, 0};
    }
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

BOOL aboveEach(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<AboveSearch*>(param);
    const auto mine = std::find_if(s->pending.begin(), s->pending.end(), [w](const auto& p) { return p.first == w; });
    if (mine != s->pending.end()) {
        s->pending.erase(mine);
        return !s->pending.empty();
    }
    const DWORD pid = ownerOf(w);
    if (pid == GetCurrentProcessId() || !coversSomething(w) || startedIs(pid)) return TRUE;
    RECT r{}, overlap{};
    if (!GetWindowRect(w, &r)) return TRUE;
    const auto over = std::find_if(s->pending.begin(), s->pending.end(),
                                   [&](const auto& p) { return IntersectRect(&overlap, &r, &p.second) != 0; });
    if (over == s->pending.end()) return TRUE;
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    const LONG monitorWidth = over->second.right - over->second.left, monitorHeight = over->second.bottom - over->second.top;
    const Shown shown = shownOf(w, pid, false, 2 * height > monitorHeight, 3 * width < monitorWidth && 3 * height < monitorHeight);
    if (shown == Shown::assistive) return TRUE;
    s->found.push_back({reinterpret_cast<uint64_t>(w), shown});
    s->owners.emplace_back(w, pid);
    return TRUE;
}

AboveSearch windowsAbove(const std::vector<Guarded>& set) {
    AboveSearch s;
    for (const Guarded& win : set) s.pending.push_back({win.hwnd, {win.x, win.y, win.x + win.w, win.y + win.h}});
    // Down the z-order from the top, only as far as the last lock window: the lock's windows
    // stand near the top, and a walk reads no more than that of the desktop's list. Bounded,
    // since windows come and go meanwhile.
    HWND w = GetTopWindow(nullptr);
    for (int n = 0; w && !s.pending.empty() && n < 4096; ++n, w = GetWindow(w, GW_HWNDNEXT))
        if (!aboveEach(w, reinterpret_cast<LPARAM>(&s))) break;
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

bool whole(const Guarded& win) {
    RECT r{};
    GetWindowRect(win.hwnd, &r);
    return !IsIconic(win.hwnd) && IsWindowVisible(win.hwnd) && !cloaked(win.hwnd) && r.left == win.x && r.top == win.y &&
           r.right - r.left == win.w && r.bottom - r.top == win.h;
}

// The poll's cheap check, where an event was missed: the desktop's own question waits for the tick.
bool anyNotWhole(const std::vector<Guarded>& set) {
    return std::any_of(set.begin(), set.end(), [](const Guarded& win) { return !whole(win); });
}

// A lock window that an event names, when it is no longer whole; the z-order alone changing
// is not looked at, so that covering the others again starts no look of its own.
bool notWhole(HWND w) {
    const std::vector<Guarded> set = calls.guardedSet();
    const auto win = std::find_if(set.begin(), set.end(), [w](const Guarded& g) { return g.hwnd == w; });
    return win != set.end() && !whole(*win);
}

// How a look came about, for the test copy's record of each hand-over.
enum class Look { tick, poll, again, event, whole, askBack, pressed };

#ifdef TESMARIN_SEAM_SESSION
const char* lookName(Look l) {
    switch (l) {
    case Look::tick: return "tick";
    case Look::poll: return "poll";
    case Look::again: return "again";
    case Look::event: return "event";
    case Look::whole: return "whole";
    case Look::askBack: return "askBack";
    case Look::pressed: return "pressed";
    }
    return "";
}
#endif

void handOverNow(const std::string& why, [[maybe_unused]] Look by) {
#ifdef TESMARIN_SEAM_SESSION
    // What made the hand-over and the ticks counted by then: an event's comes between ticks.
    seamAppend(L"TESMARIN_SEAM_GUARD_LOG", std::string(lookName(by)) + ' ' + std::to_string(tickCount) + '\n');
#endif
    beginRound(rule.windows, why, systemCalls());
}

bool screenSaverRunning() {
    BOOL running = FALSE;
    return SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0) && running;
}

// The started program's window the foreground was last refused from: asked again every tick.
HWND refusedStarted = nullptr;

void takeForegroundFor(const FrontFacts& f) {
    if (calls.takeForeground()) {
        refusalWritten = false;
        refusedStarted = nullptr;
        return;
    }
    if (f.front == Front::started) {
        if (std::exchange(refusedStarted, f.window) == f.window) return;
        log(foregroundRefusedLogLine(executableOf(f.pid)));
        return;
    }
    if (rule.windows.phase == Phase::gaveUp && refusalWritten) return; // asked again every tick
    refusalWritten = rule.windows.phase == Phase::gaveUp;
    log(foregroundRefusedLogLine(executableOf(f.pid)));
}

struct Seen {
    const FrontFacts& front;
    const AboveSearch& above;
    const std::string& how;
    DWORD pressedPid;
};

void act(const GuardAction& a, const Seen& seen, Look by) {
    if (a.askForeground) takeForegroundFor(seen.front);
    if (a.lookInMs > 0) SetTimer(sessionWindow, timerAskBack, static_cast<UINT>(a.lookInMs), nullptr);
    calls.showClickFirst(a.clickFirst);
    switch (a.handOver) {
    case Cause::none: return;
    case Cause::foreground: handOverNow(focusLostLogLine(executableOf(seen.front.pid)), by); return;
    case Cause::above: {
        // A program's window; once Windows' lock was given up on, whatever stands above or was pressed.
        DWORD pid = seen.above.first(Shown::program).second;
        if (!pid) pid = seen.above.owners.empty() ? seen.pressedPid : seen.above.owners.front().second;
        handOverNow(aboveLogLine(executableOf(pid)), by);
        return;
    }
    case Cause::exposed: handOverNow(exposedLogLine(seen.how), by); return;
    case Cause::uncovered: handOverNow(exposedLogLine("모니터를 덮지 못함"), by); return;
    case Cause::shellView: {
        auto [w, pid] = seen.front.front == Front::shellView ? std::pair(seen.front.window, seen.front.pid)
                                                             : seen.above.first(Shown::shellView);
        handOverNow(shellViewLogLine(executableOf(pid), classOf(w, pid)), by);
        return;
    }
    case Cause::notification:
        handOverNow(notificationLogLine(executableOf(seen.above.first(Shown::notification).second)), by);
        return;
    case Cause::pressed: handOverNow(pressedLogLine(executableOf(seen.pressedPid)), by); return;
    case Cause::timeUp: handOverNow(timeUpLogLine(store::policies.handOverAfterMinutes.value_or(0)), by); return;
    case Cause::idle: handOverNow(idleLogLine(windowsLimitMs / 1000), by); return;
    }
}

// One look at the desktop, and what the rule makes of it. A look that an event asks for while
// one runs (a call below may pump messages) follows it.
void lookNow(Look by, DWORD pressedPid = 0) {
    if (firstTick || rebuilding) return;
    if (looking) {
        lookAgain = true;
        return;
    }
    looking = true;
    const std::vector<Guarded> set = calls.guardedSet();
    const FrontFacts f = frontNow();
    Sight s;
    s.tick = by == Look::tick;
    s.nowMs = nowMs();
    s.front = f.front;
    s.window = reinterpret_cast<uint64_t>(f.window);
    s.blind = f.blind;
    s.starting = startsUnderWay > 0 && s.nowMs - startingSinceMs < startingAtMostMs;
    s.input = inputLately();
    s.quiet = screenSaverRunning();
    s.settling = ticksSinceRebuild < 2;
    s.pressed = by == Look::pressed;
    s.notificationsLock = store::withPolicies(store::traySettings, store::policies).LockOnNotification;
    s.idleMs = std::max<int64_t>(0, s.nowMs - lastInputMs);
    s.handOverAfterMs = int64_t(store::policies.handOverAfterMinutes.value_or(0)) * 60000;
    s.windowsLimitMs = windowsLimitMs;
    if (s.tick && !set.empty() && !(layoutNow() == setLayout)) {
        s.settling = true;
        calls.requestRebuild(); // also where no display change message comes
    }
    const AboveSearch above = windowsAbove(set);
    s.above = above.found;
    std::string how;
    if (by == Look::tick || by == Look::whole || (by == Look::poll && anyNotWhole(set))) {
        how = makeWhole(set);
        s.exposed = !how.empty();
    }
    if (s.tick) s.uncovered = calls.setIncomplete();
    // The taskbar is left out: a tap on it that switches programs moves the foreground, which
    // the rule judges, and a touch owner types on a lock the bar may stand above.
    usableAbove = false;
    for (size_t i = 0; i < above.found.size() && !usableAbove; ++i)
        if (above.found[i].shown != Shown::taskbar) {
            usableAbove = true;
            usableAbovePid = above.owners[i].second;
        }
    act(look(rule, s), {f, above, how, pressedPid}, by);
    // Whatever stands above is covered again, as far as Windows lets a topmost window go:
    // a window that comes back is then seen coming back.
    if (!above.found.empty()) {
        std::vector<HWND> covered;
        for (const auto& owner : above.owners) covered.push_back(owner.first);
        contestPointer(covered);
        for (const Guarded& win : set)
            SetWindowPos(win.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        if (by != Look::again && above.first(Shown::program).first) SetTimer(sessionWindow, timerAgain, againMs, nullptr);
    }
    looking = false;
    if (lookAgain) {
        lookAgain = false;
        PostMessageW(sessionWindow, wmLookAgain, 0, 0);
    }
}


void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND w, LONG object, LONG child, DWORD, DWORD) {
    if (!w || object != OBJID_WINDOW || child != CHILDID_SELF) return;
    switch (event) {
    case EVENT_SYSTEM_FOREGROUND: lookNow(Look::event); return;
    case EVENT_OBJECT_SHOW:
        // Another program's top-level window; menus, tooltips and controls inside windows are
        // shown far more often and never stand above the lock by being shown.
        if (GetAncestor(w, GA_PARENT) == GetDesktopWindow() && ownerOf(w) != GetCurrentProcessId()) lookNow(Look::event);
        return;
    default:
        if (notWhole(w)) lookNow(Look::whole);
        return;
    }
}

// Every kind of input counts, and none of it is kept: only when it came. A touch or pen
// contact while a window stands above the lock is taken as a press on it.
enum class Device { other, contact };
std::vector<std::pair<HANDLE, Device>> devices;

Device deviceOf(HANDLE h) {
    for (const auto& d : devices)
        if (d.first == h) return d.second;
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof info;
    UINT size = sizeof info;
    Device kind = Device::other;
    if (GetRawInputDeviceInfoW(h, RIDI_DEVICEINFO, &info, &size) != static_cast<UINT>(-1) && info.dwType == RIM_TYPEHID &&
        info.hid.usUsagePage == 0x0D && (info.hid.usUsage == 0x02 || info.hid.usUsage == 0x04))
        kind = Device::contact; // a pen or a touch screen
    if (devices.size() > 64) devices.clear();
    devices.emplace_back(h, kind);
    return kind;
}

// A mouse report counts when it moves the pointer or presses something: a window shown under
// a still pointer may bring a report of the same place.
LONG lastX = 0, lastY = 0;
bool mouseMoved(HRAWINPUT h) {
    RAWINPUT raw{};
    UINT size = sizeof raw;
    if (GetRawInputData(h, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) return false;
    const RAWMOUSE& m = raw.data.mouse;
    if (!(m.usFlags & MOUSE_MOVE_ABSOLUTE)) return m.usButtonFlags != 0 || m.lLastX != 0 || m.lLastY != 0;
    const bool moved = m.usButtonFlags != 0 || m.lLastX != lastX || m.lLastY != lastY;
    lastX = m.lLastX;
    lastY = m.lLastY;
    return moved;
}

void onRawInput(HRAWINPUT h) {
    RAWINPUTHEADER header{};
    UINT size = sizeof header;
    if (GetRawInputData(h, RID_HEADER, &header, &size, sizeof header) == static_cast<UINT>(-1)) return;
    if (header.dwType == RIM_TYPEMOUSE && !mouseMoved(h)) return;
    lastInputMs = nowMs();
    if (header.dwType == RIM_TYPEHID && usableAbove && deviceOf(header.hDevice) == Device::contact)
        lookNow(Look::pressed, usableAbovePid);
}

void listenToInput(HWND w) {
    // Mouse, pen, touch screen and touchpad, wherever the input goes.
    RAWINPUTDEVICE wanted[] = {{0x01, 0x02, RIDEV_INPUTSINK, w},
                               {0x0D, 0x02, RIDEV_INPUTSINK, w},
                               {0x0D, 0x04, RIDEV_INPUTSINK, w},
                               {0x0D, 0x05, RIDEV_INPUTSINK, w}};
    if (!RegisterRawInputDevices(wanted, 4, sizeof wanted[0])) RegisterRawInputDevices(wanted, 1, sizeof wanted[0]);
}

void stopListening() {
    RAWINPUTDEVICE gone[] = {{0x01, 0x02, RIDEV_REMOVE, nullptr},
                             {0x0D, 0x02, RIDEV_REMOVE, nullptr},
                             {0x0D, 0x04, RIDEV_REMOVE, nullptr},
                             {0x0D, 0x05, RIDEV_REMOVE, nullptr}};
    for (RAWINPUTDEVICE& d : gone) RegisterRawInputDevices(&d, 1, sizeof d);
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

// Any program may post to this window: a forged press or input at worst asks for Windows' lock.
LRESULT CALLBACK sessionProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_WTSSESSION_CHANGE: onSession(wParam); return 0;
    case wmPressed: lookNow(Look::pressed, static_cast<DWORD>(wParam)); return 0;
    case wmLookAgain: lookNow(Look::event); return 0;
    case wmPolicyChanged: readGuardPolicies(); return 0;
    case WM_INPUT:
        onRawInput(reinterpret_cast<HRAWINPUT>(lParam));
        break; // the system frees the input
    case WM_TIMER:
        if (wParam == timerAskBack) {
            KillTimer(hwnd, timerAskBack);
            lookNow(Look::askBack);
        } else if (wParam == timerAgain) {
            KillTimer(hwnd, timerAgain);
            lookNow(Look::again);
        } else if (wParam == timerPoll)
            lookNow(Look::poll);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::wstring folderValue(const wchar_t* name) {
    static const auto regGet = win::systemFunction<decltype(&RegGetValueW)>(L"advapi32.dll", "RegGetValueW");
    wchar_t value[MAX_PATH]{};
    DWORD size = sizeof value;
    if (!regGet || regGet(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", name, RRF_RT_REG_SZ,
                          nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

void watchEvents() {
    const DWORD ownPid = GetCurrentProcessId();
    constexpr DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    foregroundEvents.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, onEvent, 0, 0, flags));
    showEvents.reset(SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, onEvent, 0, 0, flags));
    // The lock's own windows minimised, hidden or moved, by whoever does it; and cloaked, as
    // the shell does to a desktop switched away from.
    const auto own = [&](DWORD event) {
        return SetWinEventHook(event, event, nullptr, onEvent, ownPid, 0, WINEVENT_OUTOFCONTEXT);
    };
    minimiseEvents.reset(own(EVENT_SYSTEM_MINIMIZESTART));
    hideEvents.reset(own(EVENT_OBJECT_HIDE));
    moveEvents.reset(own(EVENT_OBJECT_LOCATIONCHANGE));
    cloakEvents.reset(SetWinEventHook(EVENT_OBJECT_CLOAKED, EVENT_OBJECT_CLOAKED, nullptr, onEvent, 0, 0, WINEVENT_OUTOFCONTEXT));

}

// The first tick's work: none of it may hold up the first frame.
void startLooking() {
    wchar_t folder[MAX_PATH]{};
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.windows.assign(folder, n);
    folders.commonFiles = folderValue(L"CommonFilesDir");
    folders.programFiles = folderValue(L"ProgramFilesDir");
    static const auto regGet = win::systemFunction<decltype(&RegGetValueW)>(L"advapi32.dll", "RegGetValueW");
    if (regGet) {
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
    if (sessionWindow) {
        listenToInput(sessionWindow);
        SetTimer(sessionWindow, timerPoll, pollMs, nullptr);
        startPointer(sessionWindow, wmPressed, folders);
        store::watchPolicies(sessionWindow, wmPolicyChanged);
    }
    watchEvents();
    inputLately();
}

} // namespace

void startGuard(const GuardCalls& with) {
    calls = with;
    rule.armedMs = nowMs();
    readGuardPolicies();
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

void guardTick() {
    if (firstTick) {
        firstTick = false;
        setLayout = layoutNow();
        startLooking();
    }
    ++tickCount;
    // A missed unlock: the session's own state says so.
    if (rule.windows.phase == Phase::locked && sessionLock() == SessionLock::unlocked) rearm(rule, nowMs());
    const std::vector<Guarded> set = calls.guardedSet();
    if (touchOffWanted) {
        touchOffWanted = false;
        touchEdgesOff(set);
        peekOff(set);
    }
    followRound(rule.windows, systemCalls()); // given up: the rule keeps what stands there in view
    renewPointer();
    lookNow(Look::tick);
    if (!rebuilding && ticksSinceRebuild < 2) ++ticksSinceRebuild;
}

void guardForeground() {
    lookNow(Look::event);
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
    stopPointer();
    foregroundEvents.reset();
    showEvents.reset();
    minimiseEvents.reset();
    hideEvents.reset();
    moveEvents.reset();
    cloakEvents.reset();
    if (sessionWindow) {
        KillTimer(sessionWindow, timerPoll);
        KillTimer(sessionWindow, timerAskBack);
        KillTimer(sessionWindow, timerAgain);
        stopListening();
    }
    static const auto unregisterFor = win::systemFunction<decltype(&WTSUnRegisterSessionNotification)>(
        L"wtsapi32.dll", "WTSUnRegisterSessionNotification");
    if (sessionWindow && unregisterFor) unregisterFor(sessionWindow);
}

void guardSettingChange(LPARAM lParam) {
    if (store::isPolicyBroadcast(lParam)) readGuardPolicies();
}

unsigned long guardTicks() {
    return tickCount;
}

void guardStarting() {
    if (startsUnderWay++ == 0) startingSinceMs = nowMs();
}

void guardStarted(HANDLE process) {
    if (startsUnderWay > 0) --startsUnderWay;
    HANDLE copy = nullptr;
    if (process && DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS)) {
        Started p{win::OwnedHandle(copy), GetProcessId(copy)};
        if (p.pid) started.push_back(std::move(p));
    }
    lastFront = {}; // a window of it already seen in front was taken for another program's
    // Whatever came to the front meanwhile is looked at now it is known.
    if (sessionWindow) PostMessageW(sessionWindow, wmLookAgain, 0, 0);
}

} // namespace lock
