// The release as a Windows user and an administrator meet it: the installer, an update over a
// running tray, the uninstaller, per user and machine-wide. They act on the real folders and
// registry, so this runs in a fresh Wine prefix (or a throwaway Windows PC, elevated).
// release_test.sh beside this file
// names the packages through the environment:
//   TESMARIN_SETUP, TESMARIN_VERSION            the installer under test and its version
//   TESMARIN_SETUP_NEXT, TESMARIN_VERSION_NEXT  a newer one, built from a scratch tree
//   TESMARIN_ZIP_EXE                            tesmarin.exe taken out of the portable zip
//   TESMARIN_WINGET_*                           the uninstall entries the winget manifest names
//                                               for each scope, and the machine scope's switches
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harness.h"
#include "store/password.h"
#include "tray/startup.h"
#include "tray_fixture.h"

namespace {

std::wstring env(const wchar_t* name) {
    wchar_t value[32768]{};
    const DWORD n = GetEnvironmentVariableW(name, value, 32768);
    return n > 0 && n < 32768 ? value : L"";
}

const wchar_t uninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tesmarin";
const wchar_t desktopKey[] = L"Control Panel\\Desktop";
const wchar_t* const runKey = tray::runKey + 5; // the tray's key without "HKCU\"

const wchar_t appPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tesmarin.exe";
const wchar_t eventKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\tesmarin";

// A text value (REG_SZ, or REG_EXPAND_SZ as written); nullptr names the key's default value.
std::optional<std::wstring> regText(const wchar_t* key, const wchar_t* name, HKEY root = HKEY_CURRENT_USER) {
    wchar_t data[2048]{};
    DWORD size = sizeof data;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}
std::optional<DWORD> regNumber(const wchar_t* key, const wchar_t* name, HKEY root = HKEY_CURRENT_USER) {
    DWORD data = 0, size = sizeof data;
    if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}
bool keyExists(const wchar_t* key, HKEY root = HKEY_CURRENT_USER) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The version block's file version as "a.b.c".
std::wstring fileVersion(const std::wstring& path) {
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len))
        return L"";
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info->dwFileVersionLS));
}

// Runs a package and gives its exit code; a hang counts as a failure.
std::optional<DWORD> run(const std::wstring& exe, const std::wstring& args) {
    e2e::Process p = e2e::start(exe, args);
    if (!p.process) return std::nullopt;
    return p.waitExit(120000);
}

HWND trayWindow() {
    return FindWindowW(L"TesmarinTray", nullptr);
}
DWORD pidOf(HWND w) {
    DWORD pid = 0;
    if (w) GetWindowThreadProcessId(w, &pid);
    return pid;
}
std::wstring imageOf(DWORD pid) {
    wchar_t path[MAX_PATH]{};
    DWORD n = MAX_PATH;
    if (HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        QueryFullProcessImageNameW(p, 0, path, &n);
        CloseHandle(p);
    }
    return path;
}
// Runs a command line as it stands (program and arguments, as Windows runs a registry
// command) and gives its exit code; a hang counts as a failure.
std::optional<DWORD> runCommand(std::wstring line, const wchar_t* folder = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi))
        return std::nullopt;
    CloseHandle(pi.hThread);
    e2e::Process p;
    p.process = pi.hProcess;
    p.pid = pi.dwProcessId;
    return p.waitExit(120000);
}
// Runs a package as a member of the administrators whose token is not elevated: the token UAC
// gives such a user's programs, with the administrators' group for denying only. Wine runs
// every program elevated, and takes such a token as Windows does.
e2e::Process startWithoutAdministratorRights(const std::wstring& exe, const std::wstring& args) {
    e2e::Process p;
    HANDLE self = nullptr, limited = nullptr;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof admins;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &self))
        return p;
    SID_AND_ATTRIBUTES denyOnly{admins, 0};
    const bool made = CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &sidSize) &&
                      CreateRestrictedToken(self, 0, 1, &denyOnly, 0, nullptr, 0, nullptr, &limited);
    CloseHandle(self);
    if (!made) return p;
    std::wstring line = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessAsUserW(limited, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        p.process = pi.hProcess;
        p.pid = pi.dwProcessId;
    }
    CloseHandle(limited);
    return p;
}
bool isAdministrator(HANDLE process) {
    HANDLE token = nullptr, impersonation = nullptr;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof admins;
    BOOL member = FALSE;
    if (OpenProcessToken(process, TOKEN_DUPLICATE | TOKEN_QUERY, &token)) {
        if (DuplicateToken(token, SecurityIdentification, &impersonation) &&
            CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &sidSize))
            CheckTokenMembership(impersonation, admins, &member);
        if (impersonation) CloseHandle(impersonation);
        CloseHandle(token);
    }
    return member;
}

// `start "" /wait tesmarin ARGS` in cmd, from a folder without tesmarin: cmd's start, like Run
// (Win+R) and PowerShell's Start-Process, finds a program by name through the shell, which looks
// in App Paths. Its exit code is the program's.
std::optional<DWORD> startByName(const std::wstring& args, const std::wstring& folder) {
    wchar_t system[MAX_PATH]{};
    GetSystemDirectoryW(system, MAX_PATH);
    return runCommand(L"\"" + std::wstring(system) + L"\\cmd.exe\" /c start \"\" /wait tesmarin " + args,
                      folder.c_str());
}

std::wstring shortPath(const std::wstring& path) {
    wchar_t out[MAX_PATH]{};
    const DWORD n = GetShortPathNameW(path.c_str(), out, MAX_PATH);
    return n > 0 && n < MAX_PATH ? out : L"";
}
// A file opened the way an editor or a scanner may hold it: no delete sharing, so it can
// be neither deleted nor renamed while held.
struct Held {
    HANDLE h;
    explicit Held(const std::wstring& path)
        : h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void release() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// A dialog's button, pressed the way the dialog hears a click.
void click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
std::wstring buttonText(HWND dialog, int id) {
    wchar_t text[256]{};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The uninstaller, run in place, holds its own file until it ends; a copy of it removes
// that file and the folder a moment later.
bool folderGoes(const std::wstring& folder) {
    return e2e::waitUntil([&] { return !exists(folder); }, 30000);
}

bool failed(const std::optional<DWORD>& exitCode) {
    return exitCode && *exitCode != 0;
}

bool processEnded(DWORD pid, DWORD timeoutMs) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return true;
    const bool ended = WaitForSingleObject(p, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(p);
    return ended;
}

struct Release : ::testing::Test {
    const std::wstring setup = env(L"TESMARIN_SETUP"), setupNext = env(L"TESMARIN_SETUP_NEXT");
    const std::wstring version = env(L"TESMARIN_VERSION"), versionNext = env(L"TESMARIN_VERSION_NEXT");
    const std::wstring dir = env(L"LOCALAPPDATA") + L"\\Programs\\tesmarin";
    const std::wstring exe = dir + L"\\tesmarin.exe";
    const std::wstring data = env(L"APPDATA") + L"\\Tesmarin";
    const std::wstring shortcut =
        env(L"APPDATA") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\tesmarin.lnk";
    // The machine-wide install's.
    const std::wstring machineDir = env(L"ProgramFiles") + L"\\tesmarin";
    const std::wstring machineExe = machineDir + L"\\tesmarin.exe";
    const std::wstring machineShortcut =
        env(L"ProgramData") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\tesmarin.lnk";
    const std::vector<std::wstring> templates = {env(L"WINDIR") + L"\\PolicyDefinitions\\tesmarin.admx",
                                                 env(L"WINDIR") + L"\\PolicyDefinitions\\en-US\\tesmarin.adml",
                                                 env(L"WINDIR") + L"\\PolicyDefinitions\\ko-KR\\tesmarin.adml"};
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    e2e::TempDir temp;

    void SetUp() override {
        ASSERT_FALSE(setup.empty() || setupNext.empty() || version.empty() || versionNext.empty())
            << "run through tests/release/release_test.sh";
        ASSERT_FALSE(exists(exe)) << "needs a user without tesmarin installed";
        SetCursorPos(W / 2, H / 2);
        // A user who has used tesmarin before: a password, and settings that show.
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        ASSERT_TRUE(e2e::writeFile(data + L"\\settings.json",
                                   "{\"idleMinutes\": 0, \"shownWelcome\": true, \"hotCorner\": 2}"));
    }
    void TearDown() override {
        for (DWORD lock : lockPids()) endProcess(lock);
        if (HWND w = trayWindow()) endProcess(pidOf(w));
        if (keyExists(uninstallKey)) uninstall();
        if (exists(exe)) uninstallCopy(dir);
        if (keyExists(uninstallKey, HKEY_LOCAL_MACHINE)) uninstallMachineWide();
        if (exists(machineExe)) uninstallCopy(machineDir);
        DeleteFileW((data + L"\\settings.json").c_str());
        DeleteFileW((data + L"\\password.json").c_str());
        DeleteFileW((data + L"\\tesmarin.log").c_str());
        RemoveDirectoryW(data.c_str());
    }

    // What a deployment tool does: the entry's own quiet command, waited for.
    std::optional<DWORD> uninstall() {
        const auto command = regText(uninstallKey, L"QuietUninstallString");
        if (!command) return std::nullopt;
        return runCommand(*command);
    }
    std::optional<DWORD> uninstallMachineWide() {
        const auto command = regText(uninstallKey, L"QuietUninstallString", HKEY_LOCAL_MACHINE);
        if (!command) return std::nullopt;
        return runCommand(*command);
    }
    // The whole of HKCU as the registry tool exports it: what a deployment running as SYSTEM
    // must leave as it found.
    std::string currentUsersKeys() {
        const std::wstring file = temp.file(L"hkcu.reg");
        DeleteFileW(file.c_str());
        wchar_t system[MAX_PATH]{};
        GetSystemDirectoryW(system, MAX_PATH);
        const auto exported =
            runCommand(L"\"" + std::wstring(system) + L"\\reg.exe\" export HKCU \"" + file + L"\" /y");
        EXPECT_EQ(exported, 0u) << "reg export";
        return e2e::readFile(file).value_or("");
    }
    // The entry's removal, run in place, with the uninstaller's own file held for as long as
    // it runs: Windows holds a running program so, Wine does not.
    e2e::Process startRemovalHoldingItsFile(const std::wstring& options) {
        std::wstring line = L"\"" + dir + L"\\uninstall.exe\" " + options + L" _?=" + dir;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        e2e::Process p;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                            &pi))
            return p;
        p.process = pi.hProcess;
        p.pid = pi.dwProcessId;
        const HANDLE file = CreateFileW((dir + L"\\uninstall.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        HANDLE inside = nullptr;
        EXPECT_TRUE(file != INVALID_HANDLE_VALUE &&
                    DuplicateHandle(GetCurrentProcess(), file, pi.hProcess, &inside, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        return p;
    }
    // Cleaning up after a failed test: a copy of the uninstaller run from elsewhere.
    std::optional<DWORD> uninstallCopy(const std::wstring& folder) {
        const std::wstring copy = temp.file(L"uninstall.exe");
        if (!CopyFileW((folder + L"\\uninstall.exe").c_str(), copy.c_str(), FALSE)) return std::nullopt;
        return run(copy, L"/S _?=" + folder);
    }
    // No file of an update cut short (moved aside or written beside) is left in folder.
    static std::vector<std::wstring> leftovers(const std::wstring& folder) {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW f;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &f);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            const std::wstring name = f.cFileName;
            if (name.ends_with(L".new") || name.ends_with(L".old")) found.push_back(name);
        } while (FindNextFileW(search, &f));
        FindClose(search);
        return found;
    }

    // A machine-wide install of this version, whole: its files, every user's shortcut, and its
    // keys in HKLM (the entry, the name for Run and start, the Event Log's source, the templates).
    void expectMachineWide(const std::wstring& v) {
        for (const wchar_t* name :
             {L"tesmarin.exe", L"tesmarin.scr", L"README.txt", L"LICENSE.txt", L"uninstall.exe"})
            EXPECT_TRUE(exists(machineDir + L"\\" + name)) << name;
        EXPECT_EQ(fileVersion(machineExe), v);
        EXPECT_TRUE(exists(machineShortcut));
        const HKEY lm = HKEY_LOCAL_MACHINE;
        EXPECT_EQ(regText(uninstallKey, L"DisplayName", lm), L"tesmarin (all users)");
        EXPECT_EQ(regText(uninstallKey, L"DisplayVersion", lm), v);
        EXPECT_EQ(regText(uninstallKey, L"InstallLocation", lm), machineDir);
        EXPECT_EQ(regText(uninstallKey, L"QuietUninstallString", lm),
                  L"\"" + machineDir + L"\\uninstall.exe\" /S _?=" + machineDir);
        EXPECT_EQ(regText(appPathsKey, nullptr, lm), machineExe);
        EXPECT_EQ(regText(eventKey, L"EventMessageFile", lm), machineExe);
        EXPECT_EQ(regNumber(eventKey, L"TypesSupported", lm), 7u);
        for (const std::wstring& t : templates) EXPECT_TRUE(exists(t)) << win::fromUtf16(t);
    }
    void expectMachineWideGone() {
        EXPECT_TRUE(folderGoes(machineDir));
        EXPECT_FALSE(exists(machineShortcut));
        const HKEY lm = HKEY_LOCAL_MACHINE;
        EXPECT_FALSE(keyExists(uninstallKey, lm));
        EXPECT_FALSE(regText(runKey, tray::runValue, lm).has_value());
        EXPECT_FALSE(keyExists(appPathsKey, lm));
        EXPECT_FALSE(keyExists(eventKey, lm));
        for (const std::wstring& t : templates) EXPECT_FALSE(exists(t)) << win::fromUtf16(t);
    }
    // A per-user install with "Start with Windows", whole.
    void expectPerUser() {
        for (const wchar_t* name :
             {L"tesmarin.exe", L"tesmarin.scr", L"README.txt", L"LICENSE.txt", L"uninstall.exe"})
            EXPECT_TRUE(exists(dir + L"\\" + name)) << name;
        EXPECT_TRUE(exists(shortcut));
        EXPECT_EQ(regText(uninstallKey, L"DisplayName"), L"tesmarin");
        EXPECT_EQ(regText(runKey, tray::runValue), tray::startupCommand(exe));
        EXPECT_EQ(regText(appPathsKey, nullptr), exe);
    }
    void expectPerUserGone() {
        EXPECT_TRUE(folderGoes(dir));
        EXPECT_FALSE(exists(shortcut));
        EXPECT_FALSE(keyExists(uninstallKey));
        EXPECT_FALSE(regText(runKey, tray::runValue).has_value());
        EXPECT_FALSE(keyExists(appPathsKey));
    }

    // Waits for the tray, then gives its process id.
    DWORD waitTray() {
        HWND w = nullptr;
        EXPECT_TRUE(e2e::waitUntil([&] { return (w = trayWindow()) != nullptr; }, 15000));
        // The hot keys and timers come right after the window; the loop idles only after them.
        const DWORD pid = pidOf(w);
        if (HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid)) {
            EXPECT_EQ(WaitForInputIdle(p, 15000), 0u) << "the tray's loop never idled";
            CloseHandle(p);
        }
        return pid;
    }
    void unlock(DWORD lock) {
        SetCursorPos(W / 2, H / 2);
        // Keys typed before the lock screen has painted can miss it.
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                const COLORREF c = e2e::pixelAt(W / 2, H - 20);
                return c != CLR_INVALID && c != RGB(0, 0, 0);
            },
            10000));
        // Keys typed before the lock has the foreground are swallowed, as any key is then.
        EXPECT_NE(e2e::waitForeground(lock, L"TesmarinLock", 10000), nullptr) << "the lock has no focus";
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_TRUE(e2e::waitUntil([&] { return lockPids().count(lock) == 0; }, 10000));
    }
    DWORD waitOneLock() {
        std::set<DWORD> pids;
        EXPECT_TRUE(e2e::waitUntil([&] { return (pids = lockPids()).size() == 1; }, 15000));
        return pids.size() == 1 ? *pids.begin() : 0;
    }
};

TEST_F(Release, InstallsUpdatesOverTheRunningTrayAndUninstallsKeepingTheUserData) {
    const std::string password = e2e::readFile(data + L"\\password.json").value_or("");
    const std::string settings = e2e::readFile(data + L"\\settings.json").value_or("");

    ASSERT_EQ(run(setup, L"/S /STARTUP=1 /SCREENSAVER=1"), 0u);
    for (const wchar_t* name :
         {L"tesmarin.exe", L"tesmarin.scr", L"README.txt", L"LICENSE.txt", L"uninstall.exe"})
        EXPECT_TRUE(exists(dir + L"\\" + name)) << name;
    EXPECT_TRUE(exists(shortcut));
    EXPECT_EQ(e2e::readFile(exe), e2e::readFile(env(L"TESMARIN_ZIP_EXE")))
        << "the zip ships the same program";
    EXPECT_EQ(fileVersion(exe), version);
    EXPECT_EQ(fileVersion(setup), version) << "the installer's own version block";
    EXPECT_EQ(fileVersion(setupNext), versionNext);
    EXPECT_EQ(regText(uninstallKey, L"DisplayName"), L"tesmarin");
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);
    EXPECT_EQ(regText(uninstallKey, L"Publisher"), L"The tesmarin authors");
    EXPECT_EQ(regText(uninstallKey, L"DisplayIcon"), exe + L",0");
    // Run in place, so that they wait for the removal (see the removals below).
    EXPECT_EQ(regText(uninstallKey, L"UninstallString"), L"\"" + dir + L"\\uninstall.exe\" _?=" + dir);
    EXPECT_EQ(regText(uninstallKey, L"QuietUninstallString"),
              L"\"" + dir + L"\\uninstall.exe\" /S _?=" + dir);
    EXPECT_EQ(regNumber(uninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(regNumber(uninstallKey, L"NoRepair"), 1u);
    EXPECT_GE(regNumber(uninstallKey, L"EstimatedSize").value_or(0), 1000u); // KiB: two copies of the exe
    // The tray menu's own value: same name, same data, so its item shows ticked.
    EXPECT_EQ(regText(runKey, tray::runValue), tray::startupCommand(exe));
    EXPECT_EQ(regText(desktopKey, L"SCRNSAVE.EXE"), dir + L"\\tesmarin.scr");
    EXPECT_EQ(regText(desktopKey, L"ScreenSaveActive"), L"1");
    // Found by name from Run and start: this user's own entry (which Wine's shell does not read).
    EXPECT_EQ(regText(appPathsKey, nullptr), exe);
    EXPECT_FALSE(keyExists(appPathsKey, HKEY_LOCAL_MACHINE));

    e2e::Process started = e2e::start(exe, L"");
    const DWORD first = waitTray();
    ASSERT_EQ(first, started.pid);

    // The update ends the tray through its Quit path, replaces the files and starts it again.
    ASSERT_EQ(run(setupNext, L"/S"), 0u);
    EXPECT_EQ(started.waitExit(10000), 0u) << "the old tray quit by itself";
    const DWORD second = waitTray();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(_wcsicmp(imageOf(second).c_str(), exe.c_str()), 0) << imageOf(second);
    EXPECT_EQ(fileVersion(exe), versionNext);
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), versionNext);
    EXPECT_EQ(regText(runKey, tray::runValue), tray::startupCommand(exe)) << "the options stay";
    EXPECT_EQ(regText(desktopKey, L"SCRNSAVE.EXE"), dir + L"\\tesmarin.scr");
    EXPECT_EQ(e2e::readFile(data + L"\\password.json"), password);
    EXPECT_EQ(e2e::readFile(data + L"\\settings.json"), settings);

    // The new tray follows the kept settings (the top-right hot corner), and the kept
    // password ends its lock.
    SetCursorPos(W - 1, 0);
    const DWORD lock = waitOneLock();
    ASSERT_NE(lock, 0u);
    unlock(lock);

    // The lock's picture cache is no user data: the removal takes it whatever it keeps.
    const std::wstring cacheDir = env(L"LOCALAPPDATA") + L"\\Tesmarin", cache = cacheDir + L"\\wallpaper.cache";
    CreateDirectoryW(cacheDir.c_str(), nullptr);
    if (!exists(cache)) {
        ASSERT_TRUE(e2e::writeFile(cache, "pixels"));
    }

    // The entry's command returns only once the removal is done.
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(exists(exe)) << "the command returned before the removal";
    EXPECT_FALSE(exists(cache)) << "the picture cache stays";
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_TRUE(processEnded(second, 10000)) << "the uninstaller ends the tray";
    EXPECT_TRUE(folderGoes(dir));
    EXPECT_FALSE(exists(shortcut));
    EXPECT_FALSE(keyExists(uninstallKey));
    EXPECT_FALSE(regText(runKey, tray::runValue).has_value());
    EXPECT_FALSE(regText(desktopKey, L"SCRNSAVE.EXE").has_value());
    EXPECT_FALSE(keyExists(appPathsKey));
    EXPECT_EQ(e2e::readFile(data + L"\\password.json"), password);
    EXPECT_EQ(e2e::readFile(data + L"\\settings.json"), settings);
}

TEST_F(Release, ARunningLockScreenStopsUpdateAndUninstallWithoutHarm) {
    ASSERT_EQ(run(setup, L"/S /STARTUP=0"), 0u);
    EXPECT_FALSE(regText(runKey, tray::runValue).has_value());
    EXPECT_FALSE(regText(desktopKey, L"SCRNSAVE.EXE").has_value()) << "off unless asked";
    e2e::Process started = e2e::start(exe, L"");
    const DWORD first = waitTray();
    ASSERT_EQ(first, started.pid);
    e2e::Process locked = e2e::start(exe, L"/s");
    const DWORD lock = waitOneLock();
    ASSERT_EQ(lock, locked.pid);

    // The lock holds the program file: the update fails and changes nothing; the tray it
    // asked to quit comes back.
    EXPECT_TRUE(failed(run(setupNext, L"/S")));
    EXPECT_EQ(fileVersion(exe), version);
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);
    EXPECT_NE(waitTray(), 0u);
    EXPECT_TRUE(locked.running());

    // So does the uninstaller, before it removes anything.
    EXPECT_TRUE(failed(uninstall()));
    for (const wchar_t* name : {L"tesmarin.exe", L"tesmarin.scr", L"uninstall.exe"})
        EXPECT_TRUE(exists(dir + L"\\" + name)) << name;
    EXPECT_TRUE(exists(shortcut));
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);
    EXPECT_NE(waitTray(), 0u);
    EXPECT_TRUE(locked.running());

    // The lock's password still ends it, and then removal goes through.
    unlock(lock);
    EXPECT_EQ(locked.waitExit(10000), 0u);
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_TRUE(folderGoes(dir));
    EXPECT_FALSE(keyExists(uninstallKey));
}

// winget installs with the manifest's switches for the scope asked, then finds the package by the
// Apps & features entry the manifest names for it: that entry must be the one the installer
// writes, in that scope's hive only.
TEST_F(Release, TheWingetManifestNamesTheEntriesTheInstallerWrites) {
    const std::wstring code = env(L"TESMARIN_WINGET_PRODUCT_CODE");
    ASSERT_FALSE(code.empty()) << "run through tests/release/release_test.sh";
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code;
    EXPECT_EQ(env(L"TESMARIN_WINGET_DISPLAY_VERSION"), version);
    const struct {
        const char* scope;
        std::wstring switches, name;
        HKEY hive, other;
    } scopes[] = {
        {"user", L"/S", env(L"TESMARIN_WINGET_DISPLAY_NAME"), HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
        {"machine", env(L"TESMARIN_WINGET_MACHINE_SWITCHES"), env(L"TESMARIN_WINGET_MACHINE_DISPLAY_NAME"),
         HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
    };
    for (const auto& s : scopes) {
        SCOPED_TRACE(s.scope);
        ASSERT_FALSE(s.switches.empty() || s.name.empty());
        ASSERT_EQ(run(setup, s.switches), 0u) << win::fromUtf16(s.switches);
        EXPECT_EQ(regText(key.c_str(), L"DisplayName", s.hive), s.name);
        EXPECT_EQ(regText(key.c_str(), L"Publisher", s.hive), env(L"TESMARIN_WINGET_PUBLISHER"));
        EXPECT_EQ(regText(key.c_str(), L"DisplayVersion", s.hive), env(L"TESMARIN_WINGET_DISPLAY_VERSION"));
        EXPECT_FALSE(keyExists(key.c_str(), s.other)) << "an entry in the other scope's hive";
        const auto command = regText(key.c_str(), L"QuietUninstallString", s.hive);
        ASSERT_TRUE(command.has_value());
        ASSERT_EQ(runCommand(*command), 0u);
        EXPECT_FALSE(keyExists(key.c_str(), s.hive));
    }
}

// A deployment tool runs the installer as SYSTEM or as an elevated administrator: the machine-wide
// install writes for every user (Wine runs every program elevated) and nothing in the installing
// account's HKCU, an update keeps that scope, and the removal takes all of it away.
TEST_F(Release, AMachineWideInstallIsEveryUsersAndLeavesTheInstallingAccountAlone) {
    ASSERT_TRUE(isAdministrator(GetCurrentProcess())) << "run elevated";
    const std::string before = currentUsersKeys();
    ASSERT_FALSE(before.empty());
    // The screen saver is each user's setting: Windows' own policy sets it for all, never this.
    ASSERT_EQ(run(setup, L"/S /ALLUSERS /STARTUP=1 /SCREENSAVER=1"), 0u);
    expectMachineWide(version);
    EXPECT_EQ(regText(runKey, tray::runValue, HKEY_LOCAL_MACHINE), tray::startupCommand(machineExe));
    EXPECT_FALSE(exists(dir)) << "a per-user folder";
    EXPECT_TRUE(currentUsersKeys() == before) << "HKCU changed";
    // Found by name: a malformed order's own exit code is tesmarin's.
    EXPECT_EQ(startByName(L"awake sometimes", temp.path), 2u);

    // An update as a deployment tool runs it, and again without /ALLUSERS, as an administrator's
    // double click does.
    for (const wchar_t* switches : {L"/S /ALLUSERS", L"/S"}) {
        SCOPED_TRACE(win::fromUtf16(switches));
        ASSERT_EQ(run(setupNext, switches), 0u);
        expectMachineWide(versionNext);
        EXPECT_EQ(regText(runKey, tray::runValue, HKEY_LOCAL_MACHINE), tray::startupCommand(machineExe))
            << "the options stay";
        EXPECT_FALSE(exists(dir)) << "a per-user folder";
        EXPECT_TRUE(currentUsersKeys() == before) << "HKCU changed";
    }

    ASSERT_EQ(uninstallMachineWide(), 0u);
    expectMachineWideGone();
    EXPECT_NE(startByName(L"awake sometimes", temp.path), 2u) << "still found by name";
    EXPECT_TRUE(currentUsersKeys() == before) << "HKCU changed";
    EXPECT_TRUE(exists(data + L"\\password.json")) << "a user's own data went";
}

// One PC, both scopes: each removal takes only its own files, keys and shortcut, whichever goes
// first. The per-user install comes first: run where only a machine-wide install is, the per-user
// setup updates that one.
TEST_F(Release, APerUserAndAMachineWideInstallAreEachRemovedAlone) {
    ASSERT_TRUE(isAdministrator(GetCurrentProcess())) << "run elevated";
    for (const bool machineFirst : {true, false}) {
        SCOPED_TRACE(machineFirst ? "the machine-wide one removed first" : "the per-user one removed first");
        ASSERT_EQ(run(setup, L"/S /STARTUP=1"), 0u);
        ASSERT_EQ(run(setup, L"/S /ALLUSERS /STARTUP=1"), 0u);
        expectPerUser();
        expectMachineWide(version);
        if (machineFirst) {
            ASSERT_EQ(uninstallMachineWide(), 0u);
            expectMachineWideGone();
            expectPerUser();
            ASSERT_EQ(uninstall(), 0u);
        } else {
            ASSERT_EQ(uninstall(), 0u);
            expectPerUserGone();
            expectMachineWide(version);
            EXPECT_EQ(regText(runKey, tray::runValue, HKEY_LOCAL_MACHINE), tray::startupCommand(machineExe));
            ASSERT_EQ(uninstallMachineWide(), 0u);
        }
        expectPerUserGone();
        expectMachineWideGone();
    }
}

// Where every user's start already runs tesmarin (an administrator's value in HKLM's Run), a
// per-user install writes no Run value of the user's beside it: tesmarin would start twice.
TEST_F(Release, APerUserInstallWritesNoSecondStartBesideTheMachinesOwn) {
    const std::wstring machineRun = std::wstring(L"\"C:\\Program Files\\tesmarin\\tesmarin.exe\" tray");
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, runKey, tray::runValue, REG_SZ, machineRun.c_str(),
                              DWORD((machineRun.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(run(setup, L"/S /STARTUP=1"), 0u);
    EXPECT_TRUE(exists(exe));
    EXPECT_FALSE(regText(runKey, tray::runValue).has_value()) << "a second start written beside the machine's";
    EXPECT_EQ(regText(runKey, tray::runValue, HKEY_LOCAL_MACHINE), machineRun) << "the machine's value is left alone";
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, runKey, tray::runValue);
    ASSERT_EQ(uninstall(), 0u);
    expectPerUserGone();
}

// An administrator's programs run without elevation (UAC's filtered token): /ALLUSERS then writes
// nothing and exits with 3, silently under /S and after saying why otherwise; so does the
// machine-wide install's uninstaller, which then removes nothing.
TEST_F(Release, AllUsersWithoutAdministratorRightsChangesNothingAndExitsWith3) {
    ASSERT_TRUE(isAdministrator(GetCurrentProcess())) << "run elevated";
    const std::string before = currentUsersKeys();
    e2e::Process silent = startWithoutAdministratorRights(setup, L"/S /ALLUSERS /STARTUP=1");
    ASSERT_NE(silent.process, nullptr);
    EXPECT_FALSE(isAdministrator(silent.process)) << "the token kept the administrators' rights";
    EXPECT_EQ(silent.waitExit(60000), 3u);

    e2e::Process shown = startWithoutAdministratorRights(setup, L"/ALLUSERS");
    ASSERT_NE(shown.process, nullptr);
    const HWND box = e2e::waitWindow(shown.pid, L"#32770", 15000);
    ASSERT_NE(box, nullptr) << "no message";
    const std::wstring text = boxText(box);
    EXPECT_TRUE(text.find(L"administrator rights") != std::wstring::npos ||
                text.find(L"관리자 권한") != std::wstring::npos)
        << win::fromUtf16(text);
    click(box, IDOK);
    EXPECT_EQ(shown.waitExit(60000), 3u);

    EXPECT_FALSE(exists(machineDir));
    EXPECT_FALSE(exists(dir));
    EXPECT_FALSE(exists(machineShortcut));
    for (const HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        EXPECT_FALSE(keyExists(uninstallKey, hive));
        EXPECT_FALSE(regText(runKey, tray::runValue, hive).has_value());
        EXPECT_FALSE(keyExists(appPathsKey, hive));
    }
    EXPECT_FALSE(keyExists(eventKey, HKEY_LOCAL_MACHINE));
    for (const std::wstring& t : templates) EXPECT_FALSE(exists(t)) << win::fromUtf16(t);
    EXPECT_TRUE(currentUsersKeys() == before) << "HKCU changed";

    ASSERT_EQ(run(setup, L"/S /ALLUSERS /STARTUP=1"), 0u);
    e2e::Process removal = startWithoutAdministratorRights(machineDir + L"\\uninstall.exe", L"/S _?=" + machineDir);
    ASSERT_NE(removal.process, nullptr);
    EXPECT_EQ(removal.waitExit(60000), 3u);
    expectMachineWide(version);
    EXPECT_EQ(regText(runKey, tray::runValue, HKEY_LOCAL_MACHINE), tray::startupCommand(machineExe));
}

// The .scr's own Install verb may write the short form of its path: an update keeps that
// setting, and the removal recognises it. A folder name longer than 8.3 gives the short
// form its own spelling.
TEST_F(Release, AnUpdateKeepsAScreenSaverSettingInTheShortForm) {
    const std::wstring longDir = env(L"LOCALAPPDATA") + L"\\Programs\\tesmarin long folder";
    ASSERT_EQ(run(setup, L"/S /STARTUP=0 /D=" + longDir), 0u);
    const std::wstring scr = longDir + L"\\tesmarin.scr", shortScr = shortPath(scr);
    ASSERT_FALSE(shortScr.empty());
    ASSERT_NE(_wcsicmp(shortScr.c_str(), scr.c_str()), 0) << "no short form here";
    HKEY desktop = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, desktopKey, 0, KEY_SET_VALUE, &desktop), ERROR_SUCCESS);
    RegSetValueExW(desktop, L"SCRNSAVE.EXE", 0, REG_SZ, reinterpret_cast<const BYTE*>(shortScr.c_str()),
                   DWORD((shortScr.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(desktop, L"ScreenSaveActive", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1"),
                   2 * sizeof(wchar_t));
    RegCloseKey(desktop);

    ASSERT_EQ(run(setupNext, L"/S"), 0u);
    EXPECT_EQ(fileVersion(longDir + L"\\tesmarin.exe"), versionNext) << "the update went elsewhere";
    EXPECT_FALSE(exists(exe));
    EXPECT_EQ(regText(desktopKey, L"SCRNSAVE.EXE"), shortScr);
    EXPECT_EQ(regText(desktopKey, L"ScreenSaveActive"), L"1");

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_TRUE(folderGoes(longDir));
    EXPECT_FALSE(regText(desktopKey, L"SCRNSAVE.EXE").has_value());
    EXPECT_EQ(regText(desktopKey, L"ScreenSaveActive"), L"0");
}

// A failure after the in-use check (a file another program holds) leaves the old version
// whole, and the tray ended for the update runs again. A removal that cannot delete a file
// says so and keeps what it needs to be run again.
TEST_F(Release, AFileThatCannotBeReplacedLeavesTheOldVersionWholeAndRunning) {
    ASSERT_EQ(run(setup, L"/S /STARTUP=0"), 0u);
    e2e::Process started = e2e::start(exe, L"");
    ASSERT_EQ(waitTray(), started.pid);
    const std::string oldExe = e2e::readFile(exe).value_or("");
    const struct {
        const char* what;
        std::wstring held, folderInTheWay;
    } cases[] = {
        {"a file held while the new ones are put in place", dir + L"\\LICENSE.txt", L""},
        {"a new file that cannot be written", L"", dir + L"\\README.txt.new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD before = pidOf(trayWindow());
        Held held(c.held);
        if (!c.held.empty()) {
            ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        }
        if (!c.folderInTheWay.empty()) {
            ASSERT_TRUE(CreateDirectoryW(c.folderInTheWay.c_str(), nullptr));
        }
        EXPECT_TRUE(failed(run(setupNext, L"/S")));
        held.release();
        RemoveDirectoryW(c.folderInTheWay.c_str());

        EXPECT_TRUE(e2e::readFile(exe) == oldExe) << "the program is not the old one";
        for (const wchar_t* name :
             {L"tesmarin.exe", L"tesmarin.scr", L"README.txt", L"LICENSE.txt", L"uninstall.exe"})
            EXPECT_TRUE(exists(dir + L"\\" + name)) << name;
        EXPECT_TRUE(leftovers(dir).empty())
            << leftovers(dir).size() << " left, the first " << leftovers(dir)[0];
        EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);
        // The tray it ended runs again, from the old program.
        const DWORD after = waitTray();
        EXPECT_NE(after, before);
        EXPECT_EQ(_wcsicmp(imageOf(after).c_str(), exe.c_str()), 0) << imageOf(after);
    }
    // The old version still works as a whole: its lock screen starts and ends.
    e2e::Process locked = e2e::start(exe, L"/s");
    ASSERT_EQ(waitOneLock(), locked.pid);
    unlock(locked.pid);
    EXPECT_EQ(locked.waitExit(10000), 0u);

    // A file held during removal is reported; the entry stays to run it again.
    {
        Held held(dir + L"\\README.txt");
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(failed(uninstall()));
    }
    EXPECT_TRUE(exists(dir + L"\\README.txt"));
    EXPECT_TRUE(exists(dir + L"\\uninstall.exe"));
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_TRUE(folderGoes(dir));
    EXPECT_FALSE(keyExists(uninstallKey));
}

// Windows keeps a running uninstaller from deleting its own file, so a copy of it removes the
// file and the folder once it has ended. The copy starts only after the question and the
// Close button, so however long the user takes, it waits only for the end of the process.
TEST_F(Release, TheUninstallersCopyRemovesItOnlyOnceItHasEnded) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "with its pages");
        ASSERT_EQ(run(setup, L"/S /STARTUP=0"), 0u);
        e2e::Process removal = startRemovalHoldingItsFile(silent ? L"/S" : L"");
        ASSERT_NE(removal.process, nullptr);
        if (!silent) {
            const HWND main = e2e::waitWindow(removal.pid, L"#32770", 15000);
            ASSERT_NE(main, nullptr);
            const std::wstring confirm = buttonText(main, IDOK);
            click(main, IDOK);
            // The question whether to delete the user's data: kept.
            HWND question = nullptr;
            ASSERT_TRUE(e2e::waitUntil(
                [&] {
                    for (HWND w : e2e::topWindows(removal.pid))
                        if (w != main && GetDlgItem(w, IDNO)) question = w;
                    return question != nullptr;
                },
                15000));
            click(question, IDNO);
            // The Close button: the removal waits for the user, for as long as they take.
            ASSERT_TRUE(e2e::waitUntil(
                [&] { return IsWindowEnabled(GetDlgItem(main, IDOK)) && buttonText(main, IDOK) != confirm; },
                15000));
            EXPECT_FALSE(exists(exe));
            EXPECT_TRUE(exists(dir + L"\\uninstall.exe"));
            EXPECT_TRUE(e2e::childrenOf(removal.pid).empty()) << "the copy started before the Close button";
            click(main, IDOK);
        }
        EXPECT_EQ(removal.waitExit(60000), 0u);
        EXPECT_TRUE(folderGoes(dir)) << "the copy did not remove the uninstaller";
        EXPECT_FALSE(keyExists(uninstallKey));
        EXPECT_TRUE(exists(data + L"\\password.json"));
    }
}

// An update cut short between its two renames leaves the old program moved aside and the new
// one half written. The next update puts the old one back first, so that even when it fails
// in turn (a file held) the installed tesmarin is whole.
TEST_F(Release, AnUpdateCutBetweenItsRenamesIsMendedByTheNext) {
    ASSERT_EQ(run(setup, L"/S /STARTUP=0"), 0u);
    const std::string oldExe = e2e::readFile(exe).value_or("");
    ASSERT_FALSE(oldExe.empty());
    ASSERT_TRUE(MoveFileW(exe.c_str(), (exe + L".old").c_str()));
    ASSERT_TRUE(e2e::writeFile(exe + L".new", oldExe.substr(0, oldExe.size() / 3)));
    {
        Held held(dir + L"\\LICENSE.txt");
        ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(run(setupNext, L"/S"), 2u);
    }
    EXPECT_TRUE(e2e::readFile(exe) == oldExe) << "the program is not the old one";
    EXPECT_TRUE(leftovers(dir).empty()) << leftovers(dir).size() << " left, the first " << leftovers(dir)[0];
    EXPECT_EQ(regText(uninstallKey, L"DisplayVersion"), version);

    ASSERT_EQ(run(setupNext, L"/S"), 0u);
    EXPECT_EQ(fileVersion(exe), versionNext);
    EXPECT_TRUE(leftovers(dir).empty());
}

// A portable copy's tray and its "Start with Windows" belong to that copy: installing and
// removing leave both alone.
TEST_F(Release, APortableCopysTrayAndStartupAreLeftAlone) {
    const std::wstring portable = env(L"TESMARIN_ZIP_EXE");
    HKEY startup = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &startup, nullptr),
        ERROR_SUCCESS);
    const std::wstring command = tray::startupCommand(portable);
    RegSetValueExW(startup, tray::runValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   DWORD((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(startup);
    e2e::Process portableTray = e2e::start(portable, L"");
    ASSERT_EQ(waitTray(), portableTray.pid);

    ASSERT_EQ(run(setup, L"/S /STARTUP=0"), 0u);
    EXPECT_TRUE(exists(exe));
    EXPECT_TRUE(portableTray.running()) << "the installer ended the portable copy's tray";
    EXPECT_EQ(pidOf(trayWindow()), portableTray.pid);
    EXPECT_EQ(regText(runKey, tray::runValue), command);

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_TRUE(folderGoes(dir));
    EXPECT_TRUE(portableTray.running()) << "the uninstaller ended the portable copy's tray";
    EXPECT_EQ(regText(runKey, tray::runValue), command) << "the portable copy's startup was removed";

    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, tray::runValue);
}

} // namespace
