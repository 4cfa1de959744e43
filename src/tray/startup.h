// Start with Windows: a value under the user's Run key, read and changed through the
// Windows registry tool. Its presence alone means on.
#pragma once
#include <string>
#include <vector>

namespace tray {

constexpr wchar_t runKey[] = L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t runValue[] = L"tesmarin";

// Runs a tool of the Windows system folder ("reg") hidden and waits for it; true when it
// started and exited with status 0. Its output is discarded.
bool runHidden(const wchar_t* tool, const std::vector<std::wstring>& args);

// Whether the Run value exists now (asked afresh each time).
bool startupEnabled();
// Adds or replaces the value (on) or deletes it; the outcome is not reported.
void setStartup(bool on);

// The value's data: the executable in quotes, then the tray mode word.
std::wstring startupCommand(const std::wstring& exePath);

} // namespace tray
