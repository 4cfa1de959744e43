// Drives the real tesmarin.exe from outside, as a user would: start it, find its
// windows, type, click, read pixels and files. Every wait has a time-out.
#pragma once
#include <windows.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The folder of the running test program; tesmarin.exe is built beside it.
std::wstring binDir();
std::wstring tesmarinExe();

// A fresh folder under %TEMP%, removed with its content at the end of its scope.
struct TempDir {
    std::wstring path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::wstring file(const std::wstring& name) const { return path + L"\\" + name; }
};

using EnvVars = std::vector<std::pair<std::wstring, std::wstring>>;

// A started process. Ends it on destruction if the test left it running.
struct Process {
    HANDLE process = nullptr;
    DWORD pid = 0;
    Process() = default;
    Process(Process&& o) noexcept : process(o.process), pid(o.pid) { o.process = nullptr; }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { kill(); }

    bool running() const;
    // The exit code, or nullopt when it still runs after timeoutMs.
    std::optional<DWORD> waitExit(DWORD timeoutMs);
    void kill();
};

// Starts exe with args (the part after the program name). env overrides or adds
// variables of this process's environment; an empty value removes one.
Process start(const std::wstring& exe, const std::wstring& args, const EnvVars& env = {});
// Starts tesmarin.exe with APPDATA pointing at appData.
Process startTesmarin(const std::wstring& args, const std::wstring& appData, EnvVars env = {});

std::vector<HWND> topWindows(DWORD pid, bool visibleOnly = true);
// The first visible top-level window of pid with the class name, or nullptr after timeoutMs.
HWND waitWindow(DWORD pid, const wchar_t* className, DWORD timeoutMs);
std::wstring className(HWND w);

void keyDown(WORD vk);
void keyUp(WORD vk);
void pressKey(WORD vk);
void typeText(const std::wstring& text); // KEYEVENTF_UNICODE, one character at a time
void clickAt(int x, int y);

// The screen's colours in rect, row by row, as COLORREF (0x00BBGGRR).
std::vector<COLORREF> readPixels(const RECT& rect);
COLORREF pixelAt(int x, int y);

// Polls pred every 20 ms until it holds or timeoutMs passes.
template <class Pred> bool waitUntil(Pred pred, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(20);
    }
}

std::optional<std::string> readFile(const std::wstring& path);
bool writeFile(const std::wstring& path, const std::string& bytes);

} // namespace e2e
