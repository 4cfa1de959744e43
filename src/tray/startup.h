// Start with Windows: a value under the user's Run key, read and changed through the
// Windows registry tool. Its presence alone means on. The machine-wide install's value under
// HKLM's Run key starts tesmarin for every user instead.
#pragma once
#include <string>
#include <vector>

namespace tray {

constexpr wchar_t runKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t machineRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run"; // under HKLM
constexpr wchar_t runValue[] = L"tesmarin";

// What starts tesmarin with Windows: nothing, the user's value, or the machine's (which
// counts first: the user's beside it would only start it a second time).
enum class Startup { off, user, machine };

// Runs a tool of the Windows system folder ("reg") hidden and waits for it; true when it
// started and exited with status 0. Its output is discarded.
bool runHidden(const wchar_t* tool, const std::vector<std::wstring>& args);

// Whether the user's Run value exists now (asked afresh each time).
bool startupEnabled();
// Both Run keys, asked afresh (the machine's, which is only ever read, without the tool).
Startup startupState();
// Adds or replaces the user's value (on) or deletes it; the outcome is not reported.
void setStartup(bool on);
// The menu's choice: the user's value turned on or off, never while the machine's is there.
void toggleStartup();

// The value's data: the executable in quotes, then the tray mode word.
std::wstring startupCommand(const std::wstring& exePath);

} // namespace tray
