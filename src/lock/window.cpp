#include "lock/window.h"
#include <optional>
#include "lock/cover.h"
#include "lock/defence/assist.h"
#include "lock/defence/blocker.h"
#include "lock/defence/guard_win.h"
#include "lock/defence/watch.h"
#include "lock/prompt/access.h"
#include "lock/prompt/locale.h"
#include "lock/screen/layout.h"
#include "lock/screen/paint.h"
#include "store/events.h"
#include "store/files.h"
#include "store/password.h"
#include "store/policy.h"
#include "store/settings.h"
#include "win/ime.h"
#include "win/instance.h"
#include "win/owned.h"
#include "win/power.h"
#include "win/utf.h"

namespace lock {

LockState state;
std::string userName;

namespace {

// Set by the right password alone: any other program can post WM_QUIT to this thread.
bool unlocked = false;
bool shown = false;

screenWin* recordOf(HWND hwnd) {
    for (screenWin& win : wins)
        if (win.hwnd.h == hwnd) return &win;
    return nullptr; // during creation, or a window of a replaced set
}

// The password record this lock last read well: it stands in while the file cannot be read.
// Used by one check at a time, while this thread waits for it.
std::optional<store::record> knownRecord;

struct Check {
    std::string text; // a copy of the UTF-8 password, wiped after the check
    Verdict verdict = Verdict::wrong;
};

// The first read of the record, on a thread of its own from the lock's start on: a file on a
// network out of reach must not hold up the windows. Every check waits for it first.
HANDLE firstRead = nullptr; // lives for the process

DWORD WINAPI readFirst(void*) {
    store::readKnownRecord(knownRecord);
    return 0;
}

DWORD WINAPI checkThread(LPVOID param) {
    auto* check = static_cast<Check*>(param);
    if (firstRead) WaitForSingleObject(firstRead, INFINITE);
    check->verdict = store::check(check->text, knownRecord); // never throws
    return 0;
}

// The key derivation takes a few hundred milliseconds. It runs on its own thread while this
// one keeps answering sent messages; queued input waits for the result.
Verdict verifyAnswering(const std::string& text) {
    Check check{text};
    win::OwnedHandle thread(CreateThread(nullptr, 0, checkThread, &check, 0, nullptr));
    if (!thread) {
        if (firstRead) WaitForSingleObject(firstRead, INFINITE);
        check.verdict = store::check(text, knownRecord);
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
    return check.verdict;
}

// The clock view's texts as last painted; the view is repainted only when they change.
std::string paintedClock;
// The owner's message as last painted, likewise.
std::string paintedMessage;

// The policy's message, else the owner's.
std::string lockMessageNow() {
    return store::withPolicies(store::traySettings, store::policies).LockMessage;
}

// The settings file's message, followed by a thread of its own: a file in a redirected folder
// out of reach must not hold up the lock's windows. The lock takes the message from it, and
// nothing else: the rest stays as the lock started with it.
SRWLOCK fileMessageLock = SRWLOCK_INIT;
std::string fileMessage;  // under the lock
bool fileMessageNew = false;

struct FileStamp {
    bool exists = false;
    FILETIME written{};
    ULONGLONG size = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && CompareFileTime(&written, &o.written) == 0 && size == o.size;
    }
};

DWORD WINAPI followSettingsFile(void*) {
    const std::wstring path = store::settingsPath();
    std::optional<FileStamp> seen;
    for (;; Sleep(1000)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        FileStamp now;
        now.exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
        if (now.exists) {
            now.written = data.ftLastWriteTime;
            now.size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
        if (seen && *seen == now) continue;
        store::traySettingsRecord read; // no file: no message
        if (now.exists && now.size > store::maxSettingsFile) { // never read: the message stays
            seen = now;
            continue;
        }
        if (now.exists) {
            const auto content = store::readFileBounded(path, store::maxSettingsFile);
            if (!content) continue; // held by its writer: looked at again
            store::applySettingsJson(read, *content);
        }
        seen = now;
        AcquireSRWLockExclusive(&fileMessageLock);
        fileMessage = std::move(read.LockMessage);
        fileMessageNew = true;
        ReleaseSRWLockExclusive(&fileMessageLock);
    }
}

// On the tick: the thread starts once the first frame is up; what it read last is taken.
void takeFileMessage() {
    static bool following = false;
    if (!following) {
        following = true;
        // Lives for the process; without it the message stays as the lock started with it.
        if (HANDLE thread = CreateThread(nullptr, 0, followSettingsFile, nullptr, 0, nullptr)) CloseHandle(thread);
    }
    AcquireSRWLockExclusive(&fileMessageLock);
    if (fileMessageNew) store::traySettings.LockMessage = fileMessage;
    fileMessageNew = false;
    ReleaseSRWLockExclusive(&fileMessageLock);
}

View currentView() {
    View v;
    v.prompt = state.promptShown;
    v.maskCount = state.typed.size();
    v.message = messageLine(state, win::korean);
    v.spoken = state.spoken;
    v.name = userName;
    v.initial = avatarInitial(userName);
    v.windowsLook = store::traySettings.WinStyle;
    v.korean = win::korean;
    v.placeholder = placeholderText(v.windowsLook, v.korean);
    v.lockMessage = lockMessageNow();
    v.bare = !shown;
    v.keyboard = v.prompt && touchScreen();
    if (!v.prompt) {
        v.time = nowTime();
        v.date = nowDate(v.korean);
    }
    return v;
}

void onPaint(const screenWin& win) {
    const View view = win.primary ? currentView() : View{};
    paint(win.hwnd.h, kindOf(win), view);
    showToReaders(win.hwnd.h, win.primary, win.w, win.h, view, state.answers);
    if (win.primary && !view.prompt) paintedClock = view.time + '\n' + view.date;
    if (win.primary && !view.bare) paintedMessage = view.lockMessage;
}

// A key through the prompt's rules; a wrong password and a lock-out it starts are events. Only
// their count goes in: nothing typed ever reaches the Event Log.
Outcome keyDown(unsigned vk) {
    const int64_t before = state.failures;
    const Outcome outcome = onKeyDown(state, vk, steadyNow, verifyAnswering, win::korean);
    if (state.failures > before) {
        const std::string count = std::to_string(state.failures);
        store::writeEvent(store::Event::wrongPassword, {count});
        if (const int64_t seconds = lockoutSeconds(state.failures); seconds > 0)
            store::writeEvent(store::Event::lockoutStarted, {count, std::to_string(seconds)});
    }
    return outcome;
}

// A press on the On-Screen Keyboard's button, where the primary's prompt view shows it.
bool onKeyboardButton(HWND hwnd, LPARAM lParam) {
    const screenWin* win = recordOf(hwnd);
    if (!win || !win->primary || !state.promptShown || !shown || !touchScreen()) return false;
    const Rect button = keyboardButton(win->w, win->h, store::traySettings.WinStyle).box;
    return contains(button, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

void act(const Outcome& outcome) {
    if (outcome.unlock)
        unlockAndQuit();
    else if (outcome.redraw)
        redrawPrimary();
}

void showCapsLock(bool on) {
    if (on == state.capsLock) return;
    state.capsLock = on;
    if (state.promptShown) redrawPrimary();
}

// Without the hook, this thread's key state follows the keys its windows receive.
void readCapsLock() {
    showCapsLock((GetKeyState(VK_CAPITAL) & 1) != 0);
}

// The layout the user is typing with: the lock's own when it is in front, else that of the
// window in front, whose thread the system's input-language switch changes.
HKL typingLayout() {
    const HWND front = GetForegroundWindow();
    DWORD pid = 0;
    const DWORD thread = front ? GetWindowThreadProcessId(front, &pid) : 0;
    return !thread || pid == GetCurrentProcessId() ? GetKeyboardLayout(0) : GetKeyboardLayout(thread);
}

#ifdef TESMARIN_SEAM_MODAL
// The test copy: on the first tick after the file TESMARIN_SEAM_MODAL names exists, this thread
// runs a message box's own loop, as a COM call that pumps messages while it waits may, until the
// test closes the box; at the right password the wrong ones counted are written into that file.
std::wstring seamFile() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_SEAM_MODAL", path, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(path, n);
}

void seamModal() {
    static bool held = false;
    const std::wstring path = seamFile();
    if (held || path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    held = true;
    MessageBoxW(nullptr, L"The lock's thread is held here.", L"tesmarin seam", MB_OK);
}

void seamCountFailures() {
    const std::wstring path = seamFile();
    if (path.empty()) return;
    const std::string count = std::to_string(state.failures);
    const win::OwnedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file.h != INVALID_HANDLE_VALUE)
        WriteFile(file.h, count.data(), DWORD(count.size()), &written, nullptr);
}
#else
void seamModal() {}
void seamCountFailures() {}
#endif

// On each tick: installs the hook afresh and shows the failure line while it is missing.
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

void onTimer() {
    startWatcher(); // when the first try failed
    checkBlocker();
    retryRebuild();
    takeFileMessage();
    const std::string message = lockMessageNow();
    readyForTyping(!message.empty());
    seamModal();
    // What stands above the lock is seen before the windows are put on top again.
    guardTick();
    for (const screenWin& win : wins)
        SetWindowPos(win.hwnd.h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    if (sayLockoutEnd(state, steadyNow(), win::korean)) redrawPrimary();
    // Nothing else on either view changes with time, so most ticks paint nothing.
    if (!state.promptShown && paintedClock != nowTime() + '\n' + nowDate(win::korean)) redrawPrimary();
    // A new message from the settings file or a policy shows within the tick.
    if (shown && paintedMessage != message) redrawPrimary();
}

} // namespace

std::wstring typedBy(const KeyEvent& key, HKL layout) {
    if (!key.down) return {};
    if (key.vk == vkPacket) return std::wstring(1, static_cast<wchar_t>(key.scan));
    if (!typesCharacter(key.mods)) return {};
    const std::array<uint8_t, 256> keys = keyboardState(key.mods);
    wchar_t units[8]{};
    const int n = ToUnicodeEx(key.vk, key.scan, keys.data(), units, 8, 0, layout);
    // Below zero: a dead key, which waits for the next key as it would in a window.
    return n > 0 ? std::wstring(units, static_cast<size_t>(n)) : std::wstring();
}

bool lockInFront() {
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    return pid == GetCurrentProcessId();
}

void onHookKey(const KeyEvent& hooked) {
    KeyEvent key = hooked;
    key.mods.capsLock = capsLockFollowed(lockInFront(), (GetKeyState(VK_CAPITAL) & 1) != 0, hooked.mods.capsLock);
    showCapsLock(key.mods.capsLock);
    const Outcome outcome = keyDown(key.vk);
    act(outcome);
    if (outcome.unlock) return;
    for (const wchar_t unit : typedBy(key, typingLayout())) act(onChar(state, unit));
}

std::string_view hookFailureText() {
    return win::korean ? "단축키 차단을 켜지 못했어요. 다시 실행해 주세요."
                       : "Could not block shortcuts. Please run again.";
}

std::string_view clickFirstText(bool korean) {
    return korean ? "입력하기 전에 잠금 화면을 클릭해 주세요." : "Click the lock screen before typing.";
}

void showClickFirst(bool on) {
    const std::string_view text = clickFirstText(win::korean);
    if (on && state.msgLine.empty()) {
        state.msgLine = text;
        state.promptShown = true; // seen before anything is typed
        redrawPrimary();
    } else if (!on && state.msgLine == text) {
        state.msgLine.clear();
        redrawPrimary();
    }
}

void showTexts() {
    shown = true;
    for (const screenWin& win : wins)
        if (win.primary) {
            const Rect band =
                textBand(win.w, clockLayout(win.w, win.h, store::traySettings.WinStyle, !lockMessageNow().empty()));
            const RECT texts{band.left, band.top, band.right, band.bottom};
            InvalidateRect(win.hwnd.h, &texts, FALSE);
            UpdateWindow(win.hwnd.h);
        }
}

void unlockAndQuit() {
    // The windows first: whatever the hook's thread or the watcher take to end, the owner has
    // the desktop back at once.
    removeWindows();
    stopBlocker();
    stopGuard();
    win::requestPower(win::esContinuous);
    wipe(state.typed);
    endWatch();
    seamCountFailures();
    store::writeEvent(store::Event::lockUnlocked);
    unlocked = true;
    PostQuitMessage(0);
}

bool passwordAccepted() {
    return unlocked;
}

void rememberPassword() {
    firstRead = CreateThread(nullptr, 0, readFirst, nullptr, 0, nullptr);
    if (!firstRead) store::readKnownRecord(knownRecord);
}

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        win::dropInputContext(hwnd);
        registerRoot(hwnd);
        return 0;
    case WM_DESTROY: forgetReaders(hwnd); return 0;
    case WM_GETOBJECT: return answerGetObject(hwnd, wParam, lParam);
    case WM_PAINT:
        if (const screenWin* win = recordOf(hwnd)) {
            onPaint(*win);
            return 0;
        }
        break;
    case WM_CLOSE: return 0; // a lock window cannot be closed
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE: // the system's screen saver would start a second lock over this one
        case SC_MINIMIZE:   // a lock window stays whole where it is
        case SC_MAXIMIZE:
        case SC_RESTORE:
        case SC_MOVE:
        case SC_SIZE: return 0;
        }
        break;
    case wmGuardTicks: return static_cast<LRESULT>(guardTicks());
    case wmGuardLook: guardForeground(); return 0;
    // Sent to every top-level window: the primary's copy alone reads the policies again.
    case WM_SETTINGCHANGE:
        if (leadsTheSet(hwnd)) guardSettingChange(lParam);
        break;
    case WM_ERASEBKGND: return 1;
    case WM_DISPLAYCHANGE:
        // Sent to every top-level window: the primary's copy alone rebuilds, after the
        // queue, since the set it would destroy is in use here.
        if (leadsTheSet(hwnd)) requestRebuild(hwnd);
        return 0;
    case wmRebuild: rebuildLockWindows(); return 0;
    // With the hook in place every key comes through it (onHookKey); the window's own key
    // messages are the keys the system also needed, or come only while there is no hook.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: // handled here, so Alt+F4 never becomes a close command
        // Caps Lock reaches the window in front as well as the hook: its toggle, now read,
        // is the system's (capsLockFollowed).
        if (wParam == VK_CAPITAL) readCapsLock();
        if (blockerInstalled()) return 0;
        act(keyDown(static_cast<unsigned>(wParam)));
        return 0;
    case WM_KEYUP:
        if (wParam == VK_CAPITAL) readCapsLock();
        return 0;
    case win::wmHasInputContext: return LRESULT(win::inputContextOf(hwnd));
    case WM_ACTIVATEAPP:
        if (wParam && !blockerInstalled()) readCapsLock(); // the thread's key state follows again
        // Looked at once this message is done: the foreground is then the new one's.
        if (!wParam) PostMessageW(hwnd, wmGuardLook, 0, 0);
        return 0;
    case WM_CHAR:
        if (!blockerInstalled()) act(onChar(state, static_cast<wchar_t>(wParam)));
        return 0;
    case WM_TIMER: onTimer(); return 0;
    case WM_LBUTTONDOWN: // a touch comes as a click too
        takeForeground();
        if (onKeyboardButton(hwnd, lParam))
            startHelper(Helper::keyboard);
        else
            act(onClick(state));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace lock
