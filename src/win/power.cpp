#include "win/power.h"
#include <windows.h>
#include <shellapi.h>
#include "win/layer.h"
#ifdef TESMARIN_SEAM_POWER
#include <string>
#include "win/owned.h"
#endif

namespace win {

#ifdef TESMARIN_SEAM_POWER
// Only the tests' copy of the program, tesmarin_seam_power.exe, is built with this: Wine
// neither keeps a request where another process can see it nor knows the notification
// state. The file TESMARIN_SEAM_POWER_LOG names gets one line per request, "pid request";
// the file TESMARIN_SEAM_NOTIFICATION names holds the state the query answers, read anew
// at each query.
namespace {
std::wstring envPath(const wchar_t* name) {
    wchar_t path[MAX_PATH]{};
    const DWORD n = GetEnvironmentVariableW(name, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

void recordRequest(uint32_t request) {
    const std::wstring path = envPath(L"TESMARIN_SEAM_POWER_LOG");
    if (path.empty()) return;
    char line[64];
    const int n =
        wsprintfA(line, "%lu 0x%08lx\n", GetCurrentProcessId(), static_cast<unsigned long>(request));
    const OwnedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.h, line, static_cast<DWORD>(n), &written, nullptr);
}

std::optional<int> seamState() {
    const std::wstring path = envPath(L"TESMARIN_SEAM_NOTIFICATION");
    if (path.empty()) return std::nullopt;
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    char text[16]{};
    DWORD read = 0;
    if (!file || !ReadFile(file.h, text, sizeof text - 1, &read, nullptr) || read == 0) return std::nullopt;
    int state = 0;
    for (DWORD i = 0; i < read && text[i] >= '0' && text[i] <= '9'; ++i) state = state * 10 + (text[i] - '0');
    return state;
}
} // namespace
#endif

void requestPower(uint32_t request) {
    SetThreadExecutionState(request);
#ifdef TESMARIN_SEAM_POWER
    recordRequest(request);
#endif
}

std::optional<int> userNotificationState() {
#ifdef TESMARIN_SEAM_POWER
    if (const auto state = seamState()) return state;
#endif
    // shell32 is loaded only once the answer is needed.
    static const auto query = systemFunction<decltype(&SHQueryUserNotificationState)>(
        L"shell32.dll", "SHQueryUserNotificationState");
    QUERY_USER_NOTIFICATION_STATE state{};
    if (!query || query(&state) != S_OK) return std::nullopt;
    return static_cast<int>(state);
}

} // namespace win
