// Handing over to Windows' own lock, when the lock screen can no longer be sure of itself:
// its watcher or the lock ended without the password, or keys may be reaching a window its
// hook cannot see.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace lock {

constexpr std::string_view windowsLockedLogLine = "Windows 잠금";
// The entry for a refused LockWorkStation: the prefix and the system's message, without
// its trailing line break.
std::string windowsLockFailedLogLine(std::string_view systemMessage);
// The entry for a foreground held by another program's window (its executable's name).
std::string focusLostLogLine(std::string_view executable);

// What a hand-over calls: the lock request (false with the system's message when refused)
// and the log.
struct HandOverCalls {
    std::function<bool(std::string& failure)> lockWindows;
    std::function<void(std::string_view entry)> log;
};
// Windows' lock first: writing the log can take a second (a viewer holding it) or fail. Then
// the entry that says why and the outcome's entry, in that order. Throws nothing.
void handOver(const std::string& why, const HandOverCalls& calls) noexcept;
// With LockWorkStation and the log.
void handOver(const std::string& why) noexcept;

} // namespace lock
