#include "lock/watch.h"
#include <windows.h>
#include "lock/handover.h"
#include "win/owned.h"
#include "win/process.h"
#include "win/utf.h"

namespace lock {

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

// Set by startWatcher. The stop event ends this side's watch before the lock ends the watcher.
HANDLE watcherProcess = nullptr;
HANDLE stopWatch = nullptr;
HANDLE watchThread = nullptr;

// The other side ended without the password: lock Windows and record it.
void handOver(HANDLE ended) {
    DWORD code = 0;
    GetExitCodeProcess(ended, &code);
    lock::handOver(abnormalEndLogLine(code));
}

DWORD WINAPI watchWatcher(void*) {
    // The lock stays up either way: Windows' lock comes on top of it.
    const HANDLE waits[2] = {stopWatch, watcherProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) handOver(watcherProcess);
    return 0;
}

} // namespace

bool startWatcher() {
    if (watcherProcess && watchThread) return true;
    if (!stopWatch) stopWatch = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (watcherProcess) { // started, but no thread could watch it yet: the tick tries again
        watchThread = CreateThread(nullptr, 0, watchWatcher, nullptr, 0, nullptr);
        return watchThread != nullptr;
    }
    const std::wstring exe = win::ownExecutable();
    if (!stopWatch || exe.empty()) return false;
    const std::vector<std::wstring> args = {std::wstring(watchArgument.begin(), watchArgument.end()),
                                            std::to_wstring(GetCurrentProcessId())};
    // A second try at once: under Wine the first start in a fresh process can fail.
    win::Started watcher = win::startProcess(exe, args);
    if (!watcher.process) watcher = win::startProcess(exe, args);
    if (!watcher.process) return false;
    watcherProcess = watcher.process.release();
    watchThread = CreateThread(nullptr, 0, watchWatcher, nullptr, 0, nullptr);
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
        // Ended with 0 it leaves no entry; gone before the lock, so nothing is left behind.
        TerminateProcess(watcherProcess, 0);
        WaitForSingleObject(watcherProcess, 5000);
        CloseHandle(watcherProcess);
        watcherProcess = nullptr;
    }
}

int runWatcher(std::string_view lockArg) {
    const auto pid = numberArgument(lockArg);
    if (!pid || *pid > 0xFFFFFFFF) return 1;
    const win::OwnedHandle lock(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*pid)));
    if (!lock || WaitForSingleObject(lock.h, INFINITE) != WAIT_OBJECT_0) return 1; // started by hand
    DWORD code = 0;
    GetExitCodeProcess(lock.h, &code);
    if (code != 0) handOver(lock.h);
    return 0;
}

} // namespace lock
