/*
 * Starts programs with a chosen environment, finds their processes and windows, sends them real
 * keyboard and mouse input, and reads back the screen and files. start returns a Process that
 * holds an open handle, and the handle keeps the id from being reused while a test looks up
 * windows, threads or children by it. The waiting helpers poll a fresh snapshot or window list
 * through waitUntil and give 0 or null when time runs out. Input goes through the system's shared
 * input stream, not to a given window, so the target has to be in front or under the pointer
 * first.
 */
#include "harness.h"
#include <wincodec.h>
#include <map>
#include <tlhelp32.h>
#include "win/owned.h"

namespace e2e {

std::wstring binDir() {
    wchar_t path[MAX_PATH]{};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

// Wine's ntdll exports wine_get_version and Windows' own does not. The module is mapped into every
// process, so a handle lookup is enough and nothing has to be loaded or freed.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring tesmarinExe() {
    return binDir() + L"\\tesmarin.exe";
}

namespace {
// Works depth first, because RemoveDirectoryW only removes an empty directory. Failures are
// ignored: a file still held open stays, and so do the directories above it.
void removeTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first. The
            // directory test below uses the copy in fd, which this call does not change.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(h, &fd));
        // An open search handle can keep the directory in use, so it is closed before the removal
        // below.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}
} // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH]{};
    GetTempPathW(MAX_PATH, base);
    // The process id separates test programs running side by side, the counter separates
    // directories within one. A name left by an earlier process with the same id makes
    // CreateDirectoryW fail, and the loop takes the next number.
    static unsigned counter = 0;
    for (;;) {
        path = std::wstring(base) + L"tesmarin-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter);
        if (CreateDirectoryW(path.c_str(), nullptr)) break;
    }
}

TempDir::~TempDir() {
    removeTree(path);
}

bool Process::running() const {
    // A wait of zero only asks for the state. The exit code would be ambiguous, since a process
    // may itself end with the value of STILL_ACTIVE.
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// nullopt stands both for a process that did not start and for one still running at the deadline.
// The handle stays open, so the call can be repeated; with a timeout of 0 it just fetches the code
// of a process that has ended.
std::optional<DWORD> Process::waitExit(DWORD timeoutMs) {
    if (!process || WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

// The handle is closed even when the process had already ended, and nulling it makes a second call
// do nothing. Afterwards waitExit gives nullopt, so an exit code must be read before this.
void Process::kill() {
    if (!process) return;
    if (running()) endWithChildren(process, pid);
    CloseHandle(process);
    process = nullptr;
}

void endWithChildren(HANDLE process, DWORD pid) {
    // The children are opened before the parent is ended: an open handle keeps each id from
    // passing to another process meanwhile. Only direct children are covered.
    std::vector<HANDLE> children;
    for (DWORD child : childrenOf(pid))
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child)) children.push_back(h);
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 10000);
    for (HANDLE child : children) {
        // A child gets 3 seconds to end by itself once its parent is gone, and is terminated only
        // after that.
        if (WaitForSingleObject(child, 3000) != WAIT_OBJECT_0) {
            TerminateProcess(child, 99);
            WaitForSingleObject(child, 10000);
        }
        CloseHandle(child);
    }
}

DWORD waitChild(DWORD parent, DWORD timeoutMs) {
    DWORD found = 0;
    waitUntil(
        [&] {
            // Ids are reused at once: only a running process counts.
            for (DWORD child : childrenOf(parent)) {
                HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, child);
                const bool running = h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
                if (h) CloseHandle(h);
                if (running) return (found = child) != 0;
            }
            return false;
        },
        timeoutMs);
    return found;
}

namespace {
// Joins the two halves into one number that can be compared. 0 means the times could not be read,
// which sorts before any real start.
ULONGLONG createdAt(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return ULONGLONG(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}
} // namespace

// Looks for a running process with the lock's executable name that is neither the lock nor its
// direct child and did not start before it. Gives 0 if the lock cannot be opened or queried, or if
// none appears in time.
DWORD waitWatcher(DWORD lockPid, DWORD timeoutMs) {
    // Held until the function returns, so lockPid cannot come to mean another process during the
    // polling.
    const win::OwnedHandle lock(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, lockPid));
    if (!lock) return 0;
    wchar_t path[MAX_PATH]{};
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(lock.h, 0, path, &size)) return 0;
    const std::wstring full(path, size), name = full.substr(full.find_last_of(L"\\/") + 1);
    const ULONGLONG lockStart = createdAt(lock.h);
    DWORD found = 0;
    waitUntil(
        [&] {
            const win::OwnedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
            if (snap.h == INVALID_HANDLE_VALUE) return false;
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32FirstW(snap.h, &entry); more; more = Process32NextW(snap.h, &entry)) {
                if (entry.th32ProcessID == lockPid || entry.th32ParentProcessID == lockPid ||
                    _wcsicmp(entry.szExeFile, name.c_str()) != 0)
                    continue;
                const win::OwnedHandle h(
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
                // The start time rules out copies of the program that were already running before
                // this lock.
                if (h && WaitForSingleObject(h.h, 0) == WAIT_TIMEOUT && createdAt(h.h) >= lockStart)
                    return (found = entry.th32ProcessID) != 0;
            }
            return false;
        },
        timeoutMs);
    return found;
}

// The child gets this process's environment with env laid over it; an empty value removes the
// variable. On failure the returned Process has a null handle, which callers must check.
Process start(const std::wstring& exe, const std::wstring& args, const EnvVars& env) {
    // Windows sorts variable names case-insensitively; so does this merge.
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return _wcsicmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry = p;
            // The search skips the first character because Windows keeps entries whose names begin
            // with an equals sign: "=C:=C:\dir" splits at index 3 into "=C:" and "C:\dir".
            size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : env) {
        if (value.empty())
            vars.erase(name);
        else
            vars[name] = value;
    }
    std::wstring block;
    // Each entry ends in a null and one more null ends the block, so A=1 and B=2 become
    // "A=1\0B=2\0\0".
    for (const auto& [name, value] : vars) block += name + L"=" + value + L'\0';
    block += L'\0';

    // The path is quoted because it may contain spaces. args is appended untouched, so a test can
    // pass its own quotes, as in awake "".
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!args.empty()) cmd += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    Process p;
    // CreateProcessW may write into the command line, so it gets cmd's own buffer and not a
    // constant string.
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        p.process = pi.hProcess;
        p.pid = pi.dwProcessId;
    }
    return p;
}

Process startTesmarin(const std::wstring& args, const std::wstring& appData, EnvVars env) {
    // Appended last, so it wins over an APPDATA the caller put in env.
    env.emplace_back(L"APPDATA", appData);
    return start(tesmarinExe(), args, env);
}

std::vector<HWND> topWindows(DWORD pid, bool visibleOnly) {
    struct Search {
        DWORD pid;
        bool visibleOnly;
        std::vector<HWND> found;
    } s{pid, visibleOnly, {}};
    // A lambda has to be without captures to serve as this callback, so the search state travels
    // through the LPARAM. EnumWindows returns only after the last callback, so the local s
    // outlives its use.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid && (!s->visibleOnly || IsWindowVisible(w))) s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::vector<DWORD> threadsOf(DWORD pid) {
    std::vector<DWORD> ids;
    // A thread snapshot covers the whole system whatever id is passed, hence the filter on the
    // owner below.
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == pid) ids.push_back(entry.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

// Matches the parent id recorded when each process was created. That id stays after the parent has
// ended and may since belong to another process, so callers that need a live child check it
// themselves.
std::vector<DWORD> childrenOf(DWORD parent) {
    std::vector<DWORD> pids;
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (entry.th32ParentProcessID == parent) pids.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return pids;
}

std::vector<DWORD> processTree(DWORD root) {
    std::vector<DWORD> tree = {root};
    // The list is its own queue: root 10 with children 20 and 30, and 40 under 20, grows to 10,
    // 20, 30, 40. It is walked by index because push_back may move the elements.
    for (size_t i = 0; i < tree.size(); ++i)
        for (DWORD child : childrenOf(tree[i])) tree.push_back(child);
    return tree;
}

void endProcessTree(DWORD root, UINT code) {
    // Every handle is opened before the first process ends, and all are terminated before any
    // wait. Unlike in endWithChildren, no child gets time to end by itself.
    std::vector<win::OwnedHandle> all;
    for (DWORD pid : processTree(root))
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) all.emplace_back(h);
    for (const win::OwnedHandle& h : all) TerminateProcess(h.h, code);
    for (const win::OwnedHandle& h : all) WaitForSingleObject(h.h, 10000);
}

DWORD parentOf(DWORD pid) {
    const win::OwnedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snap.h == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap.h, &entry); more; more = Process32NextW(snap.h, &entry))
        if (entry.th32ProcessID == pid) return entry.th32ParentProcessID;
    return 0;
}

std::wstring className(HWND w) {
    wchar_t name[256]{};
    GetClassNameW(w, name, 256);
    return name;
}

HWND waitWindow(DWORD pid, const wchar_t* cls, DWORD timeoutMs) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            for (HWND w : topWindows(pid))
                if (className(w) == cls) return (found = w) != nullptr;
            return false;
        },
        timeoutMs);
    return found;
}

HWND waitForeground(DWORD pid, const wchar_t* cls, DWORD timeoutMs) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            HWND w = GetForegroundWindow();
            DWORD owner = 0;
            // There may be no foreground window for a moment while activation changes; that counts
            // as not yet.
            if (!w || !GetWindowThreadProcessId(w, &owner) || owner != pid || className(w) != cls)
                return false;
            found = w;
            return true;
        },
        timeoutMs);
    return found;
}

bool waitInputIdle(const Process& p, DWORD timeoutMs) {
    // Any result but 0 is a timeout or a failure, such as a process without a message queue.
    return p.process && WaitForInputIdle(p.process, timeoutMs) == 0;
}

namespace {
void sendKeyInput(WORD vk, WORD scan, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}
} // namespace

void keyDown(WORD vk) {
    sendKeyInput(vk, static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), 0);
}
void keyUp(WORD vk) {
    sendKeyInput(vk, static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP);
}
void pressKey(WORD vk) {
    keyDown(vk);
    keyUp(vk);
}

void typeText(const std::wstring& text) {
    for (wchar_t c : text) {
        // With KEYEVENTF_UNICODE the character travels in the scan field and the virtual key must
        // be 0, so the text does not depend on the keyboard layout.
        sendKeyInput(0, c, KEYEVENTF_UNICODE);
        sendKeyInput(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
    }
}

void clickAt(int x, int y, bool rightButton) {
    // The button events carry no position and act where the pointer is, so it is moved first.
    // Press and release go in one SendInput call so that no other input falls between them.
    SetCursorPos(x, y);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = rightButton ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = rightButton ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof in[0]);
}

// Gives the pixels row by row from the top left, so the one at x, y within r is at index y * width
// + x. The result is empty for an empty rectangle or when no bitmap could be made.
std::vector<COLORREF> readPixels(const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> out;
    if (w <= 0 || h <= 0) return out;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // GDI may batch its calls; without the flush the bits could be read before BitBlt has
        // written them.
        GdiFlush();
        const auto* px = static_cast<const DWORD*>(bits);
        out.reserve(static_cast<size_t>(w) * h);
        for (int i = 0; i < w * h; ++i) // DIB pixels are 0x00RRGGBB
            out.push_back(RGB((px[i] >> 16) & 0xFF, (px[i] >> 8) & 0xFF, px[i] & 0xFF));
        // A bitmap cannot be deleted while selected into a device context, so the old one goes
        // back first.
        SelectObject(mem, old);
    }
    if (bmp) DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}

COLORREF pixelAt(int x, int y) {
    auto px = readPixels(RECT{x, y, x + 1, y + 1});
    return px.empty() ? CLR_INVALID : px[0];
}

std::optional<std::string> readFile(const std::wstring& path) {
    // Sharing for writing lets a test read a file that the program still has open for writing.
    // nullopt means the file could not be opened, while an empty file gives an empty string.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == bytes.size();
}

// rows holds h rows from the top without padding, in B, G, R order, with alpha as a fourth byte
// for PNG. A JPEG 5 pixels wide therefore takes 15 bytes a row, a PNG 20.
bool writeImageRows(const std::wstring& path, bool png, int w, int h, const std::vector<BYTE>& rows) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool ok = false;
    {
        win::Com<IWICImagingFactory> factory;
        win::Com<IWICStream> stream;
        win::Com<IWICBitmapEncoder> encoder;
        win::Com<IWICBitmapFrameEncode> frame;
        const WICPixelFormatGUID wanted = png ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
        // SetPixelFormat writes back the format the encoder will really use. If that differs from
        // wanted, the bytes in rows would be misread, so the chain below stops there.
        WICPixelFormatGUID format = wanted;
        // Each step needs the one before, and the first failure ends the chain. The frame has to
        // be committed before the encoder.
        ok =
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       __uuidof(IWICImagingFactory), reinterpret_cast<void**>(&factory.p))) &&
            SUCCEEDED(factory.p->CreateStream(&stream.p)) &&
            SUCCEEDED(stream.p->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(factory.p->CreateEncoder(png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg,
                                               nullptr, &encoder.p)) &&
            SUCCEEDED(encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder.p->CreateNewFrame(&frame.p, nullptr)) &&
            SUCCEEDED(frame.p->Initialize(nullptr)) && SUCCEEDED(frame.p->SetSize(UINT(w), UINT(h))) &&
            SUCCEEDED(frame.p->SetPixelFormat(&format)) && format == wanted &&
            SUCCEEDED(frame.p->WritePixels(UINT(h), UINT(w) * (png ? 4 : 3), UINT(rows.size()),
                                           const_cast<BYTE*>(rows.data()))) &&
            SUCCEEDED(frame.p->Commit()) && SUCCEEDED(encoder.p->Commit());
    }
    // Only a successful CoInitializeEx may be balanced. It fails when the thread already uses
    // another COM mode, and the encoding is attempted even then.
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

} // namespace e2e
