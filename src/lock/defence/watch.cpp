#include "lock/defence/watch.h"
#include <windows.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include "lock/defence/handover.h"
#include "lock/defence/hotkeys.h"
#include "store/log.h"
#include "win/owned.h"
#include "win/process.h"

namespace lock {

std::string abnormalEndLogLine(unsigned long exitCode) {
    return "잠긴 척 비정상 종료: " + std::to_string(exitCode);
}

std::string watcherReplacedLogLine(unsigned count) {
    return "잠긴 척 감시 다시 시작: " + std::to_string(count);
}

std::optional<uint64_t> numberArgument(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

namespace {

// The other side ended without the password: lock Windows and record it.
void handOverFor(HANDLE ended, HANDLE stop = nullptr) {
    DWORD code = 0;
    GetExitCodeProcess(ended, &code);
    handOver(abnormalEndLogLine(code), stop);
}

// The accessibility hot keys that were on as the lock started: turned off once the first
// watcher runs, and passed on to every watcher, which puts them back when the lock ended
// without doing so itself (putting back one still on changes nothing).
unsigned hotKeysPlanned = 0;
// Written by the watch thread, read by the lock's after it has joined it.
std::atomic<unsigned> hotKeysTurnedOff{0};
std::wstring hotKeysArgument() {
    return std::to_wstring(hotKeysPlanned);
}
unsigned hotKeysFrom(std::string_view text) {
    const auto value = numberArgument(text);
    return value ? static_cast<unsigned>(*value & allHotKeys) : 0;
}

// A handle given on the command line, inherited at that value; none when the value is not
// one of this process's handles of that kind (started by hand).
HANDLE handleArgument(std::string_view text) {
    const auto value = numberArgument(text);
    if (!value || *value == 0 || *value > 0xFFFFFFFF) return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(*value));
}
HANDLE processArgument(std::string_view text) {
    const HANDLE h = handleArgument(text);
    return h && GetProcessId(h) != 0 ? h : nullptr;
}
// The lock's "unlocked" event: set, or not yet set; anything else is no such event.
HANDLE eventArgument(std::string_view text) {
    const HANDLE h = handleArgument(text);
    if (!h) return nullptr;
    const DWORD state = WaitForSingleObject(h, 0);
    return state == WAIT_OBJECT_0 || state == WAIT_TIMEOUT ? h : nullptr;
}
bool isSet(HANDLE event) {
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

std::wstring argument(HANDLE h) {
    return std::to_wstring(reinterpret_cast<uintptr_t>(h));
}

// The lock's side. Only the watch thread uses watcherProcess and round until endWatch has
// joined it. The stop event lives for the process: a thread not joined in time still waits on it.
win::OwnedHandle watcherProcess;
WindowsLock round;
HANDLE stopWatch = nullptr;
HANDLE watchThread = nullptr;

// The lock's own process handle, inheritable, for the starter and through it the watcher:
// a handle, unlike a process id, cannot come to name another process. Kept for the process.
HANDLE inheritableSelf() {
    static const HANDLE self = [] {
        HANDLE h = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &h,
                             SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_DUP_HANDLE, TRUE, 0))
            h = nullptr;
        return h;
    }();
    return self;
}

// Set by the lock after the right password, before it exits: every watcher it ever started,
// the ones it lost track of included, then ends without a word. Kept for the process.
HANDLE unlockedEvent() {
    static const HANDLE event = [] {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        return CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    }();
    return event;
}

uint64_t createdAt(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return UINT64_MAX;
    return uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

bool stopped() {
    return WaitForSingleObject(stopWatch, 0) == WAIT_OBJECT_0;
}

enum class Woken { object, stop, timeout };

// Waits up to ms (or INFINITE) for the object (none: for nothing but the stop event), ending at
// once on the stop event; a hand-over round under way is followed meanwhile, four times a second.
Woken waitWatching(HANDLE object, DWORD ms) {
    const ULONGLONG until = ms == INFINITE ? ULLONG_MAX : GetTickCount64() + ms;
    const HANDLE waits[2] = {stopWatch, object};
    const DWORD count = object ? 2 : 1;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return Woken::timeout;
        DWORD slice = until == ULLONG_MAX ? INFINITE : DWORD(until - now);
        if (round.phase == Phase::asking && slice > 250) slice = 250;
        const DWORD r = WaitForMultipleObjects(count, waits, FALSE, slice);
        if (r == WAIT_OBJECT_0) return Woken::stop;
        if (r == WAIT_OBJECT_0 + 1) return Woken::object;
        // A wait that fails counts as the object's end, so that the watcher is replaced (or the
        // starter's answer read) rather than the watch left for good.
        if (r != WAIT_TIMEOUT) {
            if (object) return Woken::object;
            Sleep(std::min<DWORD>(slice, 250));
        }
        followRound(round, systemCalls());
    }
}

// Starts the watcher through the starter; its process handle in this process, or none.
HANDLE launchWatcher() {
    const HANDLE self = inheritableSelf(), unlocked = unlockedEvent();
    const std::wstring exe = win::ownExecutable();
    if (!self || !unlocked || exe.empty()) return nullptr;
    const std::vector<std::wstring> args = {L"watch", L"start", argument(self), argument(unlocked), hotKeysArgument()};
    win::Started starter = win::startProcess(exe, args, {self, unlocked});
    if (!starter.process) return nullptr;
    // A starter given up on, or left at the stop, may still start a watcher: the event keeps that
    // one harmless.
    switch (waitWatching(starter.process.h, 10000)) {
    case Woken::object: break;
    case Woken::stop: return nullptr;
    case Woken::timeout: TerminateProcess(starter.process.h, 0); return nullptr;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(starter.process.h, &code) || !handleCode(code)) return nullptr;
    // Only a process started after the starter counts, whatever number it ended with (the
    // watcher may already have been ended: that is then seen at once).
    const HANDLE watcher = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(code));
    const DWORD pid = GetProcessId(watcher);
    if (pid == 0 || pid == GetCurrentProcessId() || pid == GetProcessId(starter.process.h) ||
        createdAt(watcher) < createdAt(starter.process.h))
        return nullptr;
    return watcher;
}

// The entry for a replaced watcher, at most once a minute however often it is ended.
void noteReplaced(unsigned count) {
    static ULONGLONG lastEntry = 0;
    static bool written = false;
    const ULONGLONG now = GetTickCount64();
    if (written && now - lastEntry < replacedEntryMs) return;
    written = true;
    lastEntry = now;
    store::wlog(watcherReplacedLogLine(count));
}

DWORD WINAPI watchMain(void*) {
    for (unsigned replaced = 0;; ++replaced) {
        // Under Wine the first start in a fresh process can fail: tried again every second.
        HANDLE watcher = nullptr;
        while (!(watcher = launchWatcher()))
            if (waitWatching(nullptr, 1000) == Woken::stop) return 0;
        watcherProcess.reset(watcher);
        if (replaced == 0) {
            if (!stopped()) hotKeysTurnedOff = hotKeysOff(); // a watcher now puts them back
        } else {
            noteReplaced(replaced);
        }
        if (waitWatching(watcherProcess.h, INFINITE) != Woken::object) return 0;
        // Ended while the lock is up: Windows' lock on top of it, and at once another watcher.
        DWORD code = 0;
        GetExitCodeProcess(watcherProcess.h, &code);
        beginRound(round, abnormalEndLogLine(code), systemCalls());
    }
}

#ifdef TESMARIN_SEAM_STARTER
// The test copy's slow starter: the first one (while the file the variable names does not exist
// yet) waits twelve seconds, longer than the lock waits for it, before it starts the watcher
// (TESMARIN_SEAM_STARTER_BEFORE) or between starting it and handing its handle on
// (TESMARIN_SEAM_STARTER).
void slowFirstStarter(const wchar_t* variable) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return;
    CloseHandle(marker);
    Sleep(12000);
}
#else
void slowFirstStarter(const wchar_t*) {}
#endif

// The starter's side: the watcher inherits the lock's handles at the same values; the lock gets
// the watcher's handle, made in its own process, as this process's exit code. A watcher is
// never ended here: if the lock is gone already, it is the one that hands over.
int runStarter(std::string_view lockArg, std::string_view unlockedArg, std::string_view hotKeysArg) {
    const HANDLE lock = processArgument(lockArg), unlocked = eventArgument(unlockedArg);
    const std::wstring exe = win::ownExecutable();
    if (!lock || !unlocked || exe.empty()) return 0;
    const std::vector<std::wstring> args = {L"watch", argument(lock), argument(unlocked),
                                            std::to_wstring(hotKeysFrom(hotKeysArg))};
    slowFirstStarter(L"TESMARIN_SEAM_STARTER_BEFORE");
    win::Started watcher = win::startProcess(exe, args, {lock, unlocked});
    if (!watcher.process) return 0;
    slowFirstStarter(L"TESMARIN_SEAM_STARTER");
    HANDLE inLock = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), watcher.process.h, lock, &inLock,
                         SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0))
        return 0;
    // A value no exit code of a failure can take (handleCode); handles are multiples of four.
    // One that cannot be handed on is closed in the lock again, not left there.
    if (!handleCode(static_cast<DWORD>(reinterpret_cast<uintptr_t>(inLock)))) {
        DuplicateHandle(lock, inLock, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
        return 0;
    }
    return static_cast<int>(reinterpret_cast<uintptr_t>(inLock));
}

} // namespace

bool startWatcher() {
    if (watchThread) return true;
    if (!stopWatch) {
        stopWatch = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stopWatch) return false;
        hotKeysPlanned = hotKeysOn();
    }
    watchThread = CreateThread(nullptr, 0, watchMain, nullptr, 0, nullptr);
    return watchThread != nullptr;
}

void endWatch() {
    // The watch thread first, so the watcher's own end below is not taken for an attack. Each of
    // its waits ends on the event; only a process start in progress can hold it a moment.
    if (stopWatch) SetEvent(stopWatch);
    const bool joined = !watchThread || WaitForSingleObject(watchThread, 5000) == WAIT_OBJECT_0;
    if (const HANDLE unlocked = unlockedEvent()) SetEvent(unlocked);
    hotKeysBack(hotKeysTurnedOff.exchange(0));
    if (!joined) return; // still starting a process: this one ends before that matters
    if (watchThread) {
        CloseHandle(watchThread);
        watchThread = nullptr;
    }
    if (watcherProcess) {
        // It ends by itself on the event; gone before the lock, so nothing is left behind.
        if (WaitForSingleObject(watcherProcess.h, 5000) != WAIT_OBJECT_0) TerminateProcess(watcherProcess.h, 0);
        watcherProcess.reset();
    }
}

int runWatcher(const std::vector<std::string>& args) {
    if (args.size() == 4 && args[0] == starterArgument) return runStarter(args[1], args[2], args[3]);
    const HANDLE lock = args.size() == 3 ? processArgument(args[0]) : nullptr;
    const HANDLE unlocked = args.size() == 3 ? eventArgument(args[1]) : nullptr;
    if (!lock || !unlocked) return 1; // started by hand
    const HANDLE waits[2] = {unlocked, lock};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0; // unlocked
    // The lock sets the event before it exits after the right password; any end without it,
    // exit code 0 included, came from elsewhere.
    if (isSet(unlocked)) return 0;
    hotKeysBack(hotKeysFrom(args[2]));
    handOverFor(lock);
    return 0;
}

} // namespace lock
