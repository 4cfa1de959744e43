// The watcher: a second process of this executable that hands over to Windows' own lock
// when the lock screen ends without the password, while the lock screen watches it in
// turn. No windows.h here.
#pragma once
#include <atomic>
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
// The entry for a watcher replaced while the lock is up: how many so far. At most one a minute.
std::string watcherReplacedLogLine(unsigned count);
constexpr int64_t replacedEntryMs = 60000;

// A handle value as written on a command line: decimal digits only.
std::optional<uint64_t> numberArgument(std::string_view text);
// The starter's exit code read as the watcher's handle in the lock's process: handles are
// multiples of four, so no exit code of a failure (0, a crash's status) passes for one.
constexpr bool handleCode(unsigned long code) {
    return code != 0 && code % 4 == 0;
}

// The lock screen's side: starts the watcher from a thread of its own, which tries again every
// second until one runs, watches it, and when it ends while the lock is up hands over to
// Windows' lock and starts another at once, for as long as the lock lives. The accessibility
// hot keys on at the first call (lock/hotkeys.h) are turned off once the first watcher runs,
// which puts them back if the lock ends without the password. False only when that thread
// could not be made; the tick then tries again. The lock stays up either way.
bool startWatcher();
// After the right password: every wait of the watch thread ends, the "unlocked" event is set
// so that every watcher ends silently, and the hot keys turned off are put back. Bounded:
// nothing here waits for long on the watch thread or a watcher.
void endWatch();

// The watcher's side, and the starter's: the arguments after "watch". The watcher waits for
// the lock to end and hands over unless it was ended first; returns 1 for unusable arguments.
int runWatcher(const std::vector<std::string>& args);

} // namespace lock
