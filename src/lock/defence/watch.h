// The watcher: a second process of this executable that hands over to Windows' own lock
// when the lock screen ends without the password, while the lock screen watches it in
// turn. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lock {

// The argument that starts a watcher; only the lock screen passes it, followed by the lock's
// process handle and its "unlocked" event as the watcher inherits them, and the hot keys to
// put back (lock/hotkeys.h). The watcher ends without a word once the event is set.
constexpr std::string_view watchArgument = "watch";
// "watch start <lock> <unlocked> <hot keys>": a process that only starts the watcher and
// ends. The watcher's parent is then gone, so ending the lock's process tree (or the tray's)
// leaves it running.
constexpr std::string_view starterArgument = "start";

// The entry for a lock or watcher that ended without the password, with its exit code.
std::string abnormalEndLogLine(unsigned long exitCode);

// A handle value as written on a command line: decimal digits only.
std::optional<uint64_t> numberArgument(std::string_view text);
// The starter's exit code read as the watcher's handle in the lock's process: handles are
// multiples of four, so no exit code of a failure (0, a crash's status) passes for one.
constexpr bool handleCode(unsigned long code) {
    return code != 0 && code % 4 == 0;
}

// The accessibility hot keys the lock turned off (lock/hotkeys.h), set before the watcher
// starts: the watcher puts them back if the lock ends without the password.
extern unsigned hotKeysTurnedOff;

// The lock screen's side: starts the watcher (from a thread of its own, which tries again
// every second until one runs) and watches it. False only when that thread could not be
// made; the tick then tries again. The lock stays up either way.
bool startWatcher();
// After the right password: sets the "unlocked" event, so every watcher ends silently; the
// one watched is gone when this returns.
void endWatch();

// The watcher's side, and the starter's: the arguments after "watch". The watcher waits for
// the lock to end and hands over unless it was ended first; returns 1 for unusable arguments.
int runWatcher(const std::vector<std::string>& args);

} // namespace lock
