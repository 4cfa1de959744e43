// The user's choices from the tray menu, kept in settings.json.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

struct traySettingsRecord {
    int64_t IdleMinutes = 5;
    int64_t AwakeMinutes = 0;
    bool AwakeDisplay = true;
    bool StopLowBatt = false;
    int64_t HotCorner = 0;
    bool ShownWelcome = false;
    bool WinStyle = false;
    // Written to the file only once chosen (below).
    bool LockDisplayOff = false;     // while a lock shows, the power plan may turn the display off
    bool WaitPresenting = false;     // the idle lock waits while the user presents or plays full screen
    bool LockOnNotification = false; // a notification over a lock hands it over to Windows' lock
    std::string LockMessage{};       // shown on the lock (lockmessage.h's rules); empty: none
};

// This process's copy: defaults until loadSettings, written back whole by saveSettings.
extern traySettingsRecord traySettings;

std::wstring settingsPath();
// Hand-edited files stay far below this, an over-long message included (it is cut, and the
// rest still read); a larger file is damaged and is not read.
constexpr size_t maxSettingsFile = 65536;
// Reads the file onto traySettings; a missing, damaged or oversized file leaves what is there.
// With log, a message cut to its limit is written to the log, once per process.
void loadSettings(bool log = false);
// Writes traySettings whole; failures are silent by design.
void saveSettings();

// The nine-line file form: two-space indent, LF, no final line break. The choices added
// later follow as lines of their own only while they are on, so that with the defaults
// the file keeps its nine lines.
std::string settingsJson(const traySettingsRecord& s);
// Sets each field from a member of the right type whose key matches without regard to
// letter case. Anything else (not JSON, not an object, wrong types, null) leaves fields as
// they are; bytes that are not UTF-8 read as U+FFFD. The message goes through its text rules
// and is cut to ownerMessageLimit: true when it was cut. Never throws.
bool applySettingsJson(traySettingsRecord& s, std::string_view json);
// The log's line for a message cut to its limit.
std::string messageCutLogLine();

} // namespace store
