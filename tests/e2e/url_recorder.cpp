// Stands in for the user's mail program or browser: the shell starts it with the URL,
// and it appends its command line (as UTF-8, one line) to the file TESMARIN_URL_LOG names.
#include <windows.h>
#include <string>
#include "win/utf.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH]{};
    if (!GetEnvironmentVariableW(L"TESMARIN_URL_LOG", path, MAX_PATH)) return 1;
    const std::string line = win::fromUtf16(GetCommandLineW()) + "\n";
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
    return 0;
}
