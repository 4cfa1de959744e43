// Drives the real tesmarin.exe from outside, as a user would: start it, find its
// windows, type, click, read pixels and files. Every wait has a time-out.
#pragma once
#include <windows.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// True under Wine. A few tests need what only Wine gives a test (its tray window, a
// display scale read at each start, a session that a hand-over to Windows' lock cannot
// end); on Windows they skip and say why.
bool underWine();
// Why a test that ends a lock without its password runs under Wine only: on Windows the
// hand-over would lock this session for every later test.
constexpr const char* handsOverToWindows =
    "hands a lock ended without its password over to Windows' lock, which would lock this session for every "
    "later test; checked by hand on Windows";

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
    Process& operator=(Process&& o) noexcept {
        if (this != &o) {
            kill();
            process = o.process;
            pid = o.pid;
            o.process = nullptr;
        }
        return *this;
    }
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
// The threads of a process, and the processes it started (from a system snapshot).
std::vector<DWORD> threadsOf(DWORD pid);
std::vector<DWORD> childrenOf(DWORD parent);
// Every process whose parent chain leads to root, root first, and their end all at once, as
// Task Manager's "End process tree" does.
std::vector<DWORD> processTree(DWORD root);
void endProcessTree(DWORD root, UINT code);
// The parent recorded for a process; 0 when it is not found.
DWORD parentOf(DWORD pid);
// Terminates the process, then lets the processes it started (a lock screen's watcher)
// end by themselves for a moment before they are terminated too.
void endWithChildren(HANDLE process, DWORD pid);
// The process this one started, once there is one; 0 after timeoutMs.
DWORD waitChild(DWORD parent, DWORD timeoutMs);
// A lock's watcher, once it runs: a process of the lock's executable started after the lock,
// but not by it (it goes through a starter that ends at once); 0 after timeoutMs.
DWORD waitWatcher(DWORD lockPid, DWORD timeoutMs);
// The first visible top-level window of pid with the class name, or nullptr after timeoutMs.
HWND waitWindow(DWORD pid, const wchar_t* className, DWORD timeoutMs);
std::wstring className(HWND w);
// Waits until a window of pid with the class name is the foreground window (keys typed
// then reach it); that window, or nullptr after timeoutMs.
HWND waitForeground(DWORD pid, const wchar_t* className, DWORD timeoutMs);
// Waits until the process has finished starting and waits for input in its message
// loop; false after timeoutMs.
bool waitInputIdle(const Process& p, DWORD timeoutMs);

void keyDown(WORD vk);
void keyUp(WORD vk);
void pressKey(WORD vk);
void typeText(const std::wstring& text); // KEYEVENTF_UNICODE, one character at a time
void clickAt(int x, int y, bool rightButton = false);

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
// How often what stands in text, as log entries are counted.
inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}
bool writeFile(const std::wstring& path, const std::string& bytes);

} // namespace e2e

namespace e2e {

// Writes a 24-bit BMP of w x h whose pixel (x, y) is colour(x, y).
template <class ColourAt> bool writeBmp(const std::wstring& path, int w, int h, ColourAt colour) {
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + stride * h;
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = -h; // top-down rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    std::string row(stride, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = colour(x, y);
            row[x * 3] = static_cast<char>(GetBValue(c));
            row[x * 3 + 1] = static_cast<char>(GetGValue(c));
            row[x * 3 + 2] = static_cast<char>(GetRValue(c));
        }
        bytes += row;
    }
    return writeFile(path, bytes);
}

// Encodes top-down rows with the system's codecs: a JPEG from 24-bit BGR (stride w * 3) or a
// PNG from 32-bit BGRA (stride w * 4).
bool writeImageRows(const std::wstring& path, bool png, int w, int h, const std::vector<BYTE>& rows);

// Writes a JPEG (within the codec's loss) or a 32-bit PNG, opaque, of w x h whose pixel
// (x, y) is colour(x, y).
template <class ColourAt> bool writeImage(const std::wstring& path, bool png, int w, int h, ColourAt colour) {
    const int n = png ? 4 : 3;
    std::vector<BYTE> rows(size_t(w) * h * n, 0xFF);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colour(x, y);
            BYTE* p = &rows[(size_t(y) * w + x) * n];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    return writeImageRows(path, png, w, h, rows);
}
template <class ColourAt> bool writeJpeg(const std::wstring& path, int w, int h, ColourAt colour) {
    return writeImage(path, false, w, h, colour);
}
template <class ColourAt> bool writePng(const std::wstring& path, int w, int h, ColourAt colour) {
    return writeImage(path, true, w, h, colour);
}

// The screen's pixels in rect as a BMP in build/screenshots, to look at.
inline bool screenshot(const std::wstring& name, const RECT& r) {
    const int w = r.right - r.left;
    const std::vector<COLORREF> px = readPixels(r);
    if (w <= 0 || px.size() != static_cast<size_t>(w) * (r.bottom - r.top)) return false;
    const std::wstring dir = binDir() + L"\\..\\screenshots";
    CreateDirectoryW(dir.c_str(), nullptr);
    return writeBmp(dir + L"\\" + name, w, r.bottom - r.top,
                    [&](int x, int y) { return px[size_t(y) * w + x]; });
}

// True when every channel of a is within tolerance of b.
inline bool closeTo(COLORREF a, COLORREF b, int tolerance = 2) {
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// colour covered by black at alpha out of 255.
inline COLORREF dimmed(COLORREF c, int alpha) {
    auto d = [&](int v) { return v * (255 - alpha) / 255; };
    return RGB(d(GetRValue(c)), d(GetGValue(c)), d(GetBValue(c)));
}

} // namespace e2e
