// The watcher: a second process of this executable that hands over to Windows' own lock
// when the lock screen ends without the password, while the lock screen watches it in
// turn. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

// The argument that starts a watcher; only the lock screen passes it.
constexpr std::string_view watchArgument = "watch";

// The entry for a lock or watcher that ended without the password, with its exit code.
std::string abnormalEndLogLine(unsigned long exitCode);

// The lock's process id as it writes it on the watcher's command line: decimal digits only.
std::optional<uint64_t> numberArgument(std::string_view text);

// The lock screen's side: starts the watcher and a thread that watches it. False when
// either could not start; the lock stays up all the same and tries again on its tick.
// Does nothing once a watcher was started.
bool startWatcher();
// After the right password: the watcher ends silently and is gone when this returns.
void endWatch();

// The watcher's side: waits for the lock process with the given id to end, and hands over
// unless it ended with 0. Returns its exit code: 0, or 1 for an unusable argument.
int runWatcher(std::string_view lockPid);

} // namespace lock
