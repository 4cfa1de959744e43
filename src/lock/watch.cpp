#include "lock/watch.h"
#include <windows.h>
#include <cstdint>
#include "lock/handover.h"
#include "lock/hotkeys.h"
#include "win/owned.h"
#include "win/process.h"

namespace lock {

unsigned hotKeysTurnedOff = 0;

std::string abnormalEndLogLine(unsigned long exitCode) {
    return "잠긴 척 비정상 종료: " + std::to_string(exitCode);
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

// The accessibility hot keys the lock turned off, passed on to the watcher, which puts them
// back when the lock ended without doing so itself.
std::wstring hotKeysArgument() {
    return std::to_wstring(hotKeysTurnedOff);
}
unsigned hotKeysFrom(std::string_view text) {
    const auto value = numberArgument(text);
    return value ? static_cast<unsigned>(*value & allHotKeys) : 0;
}

// A process handle given on the command line; none when the value is not one of this
// process's process handles (started by hand).
HANDLE processArgument(std::string_view text) {
    const auto value = numberArgument(text);
    if (!value || *value == 0 || *value > 0xFFFFFFFF) return nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(*value));
    return GetProcessId(h) != 0 ? h : nullptr;
}

// The lock's side. Only the watch thread writes watcherProcess until endWatch has joined it.
HANDLE watcherProcess = nullptr;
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

uint64_t createdAt(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return UINT64_MAX;
    return uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

// Starts the watcher through the starter; its process handle in this process, or none.
HANDLE launchWatcher() {
    const HANDLE self = inheritableSelf();
    const std::wstring exe = win::ownExecutable();
    if (!self || exe.empty()) return nullptr;
    const std::vector<std::wstring> args = {L"watch", L"start", std::to_wstring(reinterpret_cast<uintptr_t>(self)),
                                            hotKeysArgument()};
    win::Started starter = win::startProcess(exe, args, self);
    if (!starter.process) return nullptr;
    if (WaitForSingleObject(starter.process.h, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(starter.process.h, 0);
        return nullptr;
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

DWORD WINAPI watchMain(void*) {
    // Under Wine the first start in a fresh process can fail: tried again every second.
    while (!(watcherProcess = launchWatcher()))
        if (WaitForSingleObject(stopWatch, 1000) == WAIT_OBJECT_0) return 0;
    // The lock stays up either way: Windows' lock comes on top of it.
    const HANDLE waits[2] = {stopWatch, watcherProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) handOverFor(watcherProcess, stopWatch);
    return 0;
}

// The starter's side: the watcher inherits the lock's handle at the same value; the lock gets
// the watcher's handle, made in its own process, as this process's exit code.
int runStarter(std::string_view lockArg, std::string_view hotKeysArg) {
    const HANDLE lock = processArgument(lockArg);
    const std::wstring exe = win::ownExecutable();
    if (!lock || exe.empty()) return 0;
    const std::vector<std::wstring> args = {L"watch", std::wstring(lockArg.begin(), lockArg.end()),
                                            std::to_wstring(hotKeysFrom(hotKeysArg))};
    win::Started watcher = win::startProcess(exe, args, lock);
    if (!watcher.process) return 0;
    HANDLE inLock = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), watcher.process.h, lock, &inLock,
                         SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0) ||
        !handleCode(static_cast<DWORD>(reinterpret_cast<uintptr_t>(inLock)))) {
        // A watcher the lock cannot end would hand over after the right password.
        TerminateProcess(watcher.process.h, 0);
        return 0;
    }
    return static_cast<int>(reinterpret_cast<uintptr_t>(inLock));
}

} // namespace

bool startWatcher() {
    if (watchThread) return true;
    if (!stopWatch) stopWatch = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopWatch) return false;
    watchThread = CreateThread(nullptr, 0, watchMain, nullptr, 0, nullptr);
    return watchThread != nullptr;
}

void endWatch() {
    if (stopWatch) SetEvent(stopWatch);
    if (watchThread) {
        WaitForSingleObject(watchThread, INFINITE);
        CloseHandle(watchThread);
        watchThread = nullptr;
    }
    if (watcherProcess) {
        // Ended from here, it hands over nothing; gone before the lock, so nothing is left behind.
        TerminateProcess(watcherProcess, 0);
        WaitForSingleObject(watcherProcess, 5000);
        CloseHandle(watcherProcess);
        watcherProcess = nullptr;
    }
}

int runWatcher(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == starterArgument) return runStarter(args[1], args[2]);
    const HANDLE lock = args.size() == 2 ? processArgument(args[0]) : nullptr;
    if (!lock || WaitForSingleObject(lock, INFINITE) != WAIT_OBJECT_0) return 1; // started by hand
    // The lock ends the watcher before it exits after the right password; any end seen here,
    // exit code 0 included, came from elsewhere.
    hotKeysBack(hotKeysFrom(args[1]));
    handOverFor(lock);
    return 0;
}

} // namespace lock
