// Policies set as an administrator's tools leave them, with reg.exe, and removed again: the
// program's own keys, Windows' inactivity limit and a policy's secure screen saver; and the
// machine-wide install's Run value, which the menu shows as it shows a policy.
#pragma once
#include <windows.h>
#include <string>
#include "harness.h"

namespace e2e {

constexpr wchar_t policyKey[] = L"SOFTWARE\\Policies\\Tesmarin";
constexpr wchar_t systemPolicies[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
constexpr wchar_t desktopPolicies[] = L"Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// `reg add HIVE\key /v name /t type /d data /f`; true when reg says it is done.
inline bool regAdd(const wchar_t* hive, const wchar_t* key, const wchar_t* name, const wchar_t* type,
                   const std::wstring& data) {
    wchar_t system[MAX_PATH]{};
    GetSystemDirectoryW(system, MAX_PATH);
    Process reg = start(std::wstring(system) + L"\\reg.exe", std::wstring(L"add \"") + hive + L"\\" + key +
                                                                  L"\" /v " + name + L" /t " + type + L" /d \"" +
                                                                  data + L"\" /f");
    return reg.process && reg.waitExit(30000) == 0u;
}
inline bool setPolicy(const wchar_t* hive, const wchar_t* name, DWORD value) {
    return regAdd(hive, policyKey, name, L"REG_DWORD", std::to_wstring(value));
}
inline bool setPolicy(const wchar_t* hive, const wchar_t* name, const std::wstring& text) {
    return regAdd(hive, policyKey, name, L"REG_SZ", text);
}

inline void clearPolicies() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, policyKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, policyKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, policyKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, policyKey);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, systemPolicies, L"InactivityTimeoutSecs");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopPolicies, L"ScreenSaverIsSecure");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, desktopPolicies, L"ScreenSaveTimeOut");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, runKey, L"tesmarin");
}

// None before and none after: a policy left behind would change every later test.
struct PolicyScope {
    PolicyScope() { clearPolicies(); }
    ~PolicyScope() { clearPolicies(); }
    PolicyScope(const PolicyScope&) = delete;
    PolicyScope& operator=(const PolicyScope&) = delete;
};

// Group Policy's refresh as Windows announces it, to every top-level window; returns once each
// has taken it.
inline void broadcastPolicy() {
    DWORD_PTR unused = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Policy"), SMTO_ABORTIFHUNG,
                        5000, &unused);
}

} // namespace e2e
