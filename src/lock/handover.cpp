#include "lock/handover.h"
#include <windows.h>
#include "store/log.h"
#include "win/process.h"

namespace lock {

std::string windowsLockFailedLogLine(std::string_view systemMessage) {
    while (!systemMessage.empty() && (systemMessage.back() == '\r' || systemMessage.back() == '\n' ||
                                      systemMessage.back() == ' ' || systemMessage.back() == '\t'))
        systemMessage.remove_suffix(1);
    return "Windows 잠금 실패: " + std::string(systemMessage);
}

std::string focusLostLogLine(std::string_view executable) {
    return "잠긴 척 포커스 빼앗김: " + std::string(executable);
}

void handOver(const std::string& why, const HandOverCalls& calls) noexcept {
    std::string failure;
    bool locked = false;
    try {
        locked = calls.lockWindows(failure);
    } catch (...) {
    }
    // Each entry on its own: a log that fails once still gets the other.
    try {
        calls.log(why);
    } catch (...) {
    }
    try {
        calls.log(locked ? std::string(windowsLockedLogLine) : windowsLockFailedLogLine(failure));
    } catch (...) {
    }
}

void handOver(const std::string& why) noexcept {
    handOver(why, {[](std::string& failure) {
                       if (LockWorkStation()) return true;
                       const DWORD error = GetLastError();
                       failure = win::systemMessage(error);
                       return false;
                   },
                   [](std::string_view entry) { store::wlog(entry); }});
}

} // namespace lock
