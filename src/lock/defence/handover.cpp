#include "lock/defence/handover.h"
#include <windows.h>
#include <wtsapi32.h>
#include <cstddef>
#include "store/log.h"
#include "win/layer.h"
#include "win/process.h"

namespace lock {

std::string windowsLockFailedLogLine(std::string_view reason) {
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                               reason.back() == '\t'))
        reason.remove_suffix(1);
    return "Windows 잠금 실패: " + std::string(reason);
}

std::string focusLostLogLine(std::string_view executable) {
    return "잠긴 척 포커스 빼앗김: " + std::string(executable);
}

std::string foregroundRefusedLogLine(std::string_view executable) {
    return "잠긴 척 포커스 되찾기 거절됨: " + std::string(executable);
}

TryStep nextTry(const LockTries& t, int64_t nowMs, SessionLock session) {
    if (session == SessionLock::locked) return TryStep::confirmed;
    if (nowMs - t.lastMs < lockConfirmMs) return TryStep::wait;
    return t.made >= maxLockTries ? TryStep::giveUp : TryStep::again;
}

void handOver(const std::string& why, const HandOverCalls& calls) noexcept {
    // Each call on its own: a log that fails once still gets the other entries.
    const auto log = [&](std::string_view entry) {
        try {
            calls.log(entry);
        } catch (...) {
        }
    };
    // A refusal of an already locked session is no failure: Windows cannot lock it twice.
    const auto ask = [&](bool& refused) {
        std::string failure;
        try {
            refused = !calls.lockWindows(failure) && calls.session() != SessionLock::locked;
        } catch (...) {
            refused = true;
        }
        return failure;
    };
    try {
        bool refused = false;
        const std::string failure = ask(refused);
        log(why);
        if (refused) log(windowsLockFailedLogLine(failure));
        LockTries tries{1, calls.nowMs()};
        for (;;) {
            switch (nextTry(tries, calls.nowMs(), calls.session())) {
            case TryStep::wait:
                if (!calls.sleep(250)) return;
                continue;
            case TryStep::confirmed: log(windowsLockedLogLine); return;
            case TryStep::again:
            case TryStep::giveUp:
                if (!refused) log(windowsLockFailedLogLine(notLockedInTime));
                if (tries.made >= maxLockTries) return;
                ++tries.made;
                tries.lastMs = calls.nowMs();
                if (const std::string again = ask(refused); refused) log(windowsLockFailedLogLine(again));
                continue;
            }
        }
    } catch (...) {
    }
}

bool lockWindows(std::string& failure) {
    if (LockWorkStation()) return true;
    failure = win::systemMessage(GetLastError());
    return false;
}

namespace {

// WTSINFOEXW at level 1, as wtsapi32.h declares it (not every MinGW release carries it).
struct SessionInfoLevel1 {
    ULONG sessionId;
    WTS_CONNECTSTATE_CLASS sessionState;
    LONG sessionFlags;
    WCHAR winStationName[33];
    WCHAR userName[21];
    WCHAR domainName[18];
    LARGE_INTEGER logonTime, connectTime, disconnectTime, lastInputTime, currentTime;
    DWORD incomingBytes, outgoingBytes, incomingFrames, outgoingFrames, incomingCompressedBytes,
        outgoingCompressedBytes;
};
struct SessionInfoEx {
    DWORD level;
    SessionInfoLevel1 level1;
};
constexpr WTS_INFO_CLASS sessionInfoEx = static_cast<WTS_INFO_CLASS>(25); // WTSSessionInfoEx
constexpr LONG sessionFlagLocked = 0, sessionFlagUnlocked = 1;            // from Windows 8 on

} // namespace

SessionLock sessionLock() {
    static const auto query = win::systemFunction<decltype(&WTSQuerySessionInformationW)>(
        L"wtsapi32.dll", "WTSQuerySessionInformationW");
    static const auto release = win::systemFunction<decltype(&WTSFreeMemory)>(L"wtsapi32.dll", "WTSFreeMemory");
    if (!query || !release) return SessionLock::unknown;
    LPWSTR buffer = nullptr;
    DWORD size = 0;
    if (!query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, sessionInfoEx, &buffer, &size) || !buffer)
        return SessionLock::unknown;
    SessionLock result = SessionLock::unknown;
    if (size >= offsetof(SessionInfoEx, level1) + offsetof(SessionInfoLevel1, winStationName)) {
        const auto* info = reinterpret_cast<const SessionInfoEx*>(buffer);
        if (info->level == 1) {
            if (info->level1.sessionState == WTSDisconnected || info->level1.sessionFlags == sessionFlagLocked)
                result = SessionLock::locked;
            else if (info->level1.sessionFlags == sessionFlagUnlocked)
                result = SessionLock::unlocked;
        }
    }
    release(buffer);
    return result;
}

void handOver(const std::string& why, void* stopEvent) noexcept {
    handOver(why, {lockWindows, sessionLock,
                   [stopEvent](int64_t ms) {
                       if (!stopEvent) {
                           Sleep(static_cast<DWORD>(ms));
                           return true;
                       }
                       return WaitForSingleObject(stopEvent, static_cast<DWORD>(ms)) != WAIT_OBJECT_0;
                   },
                   [] { return static_cast<int64_t>(GetTickCount64()); },
                   [](std::string_view entry) { store::wlog(entry); }});
}

} // namespace lock
