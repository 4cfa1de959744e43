// The release as a Windows user meets it: the installer, an update over a running tray,
// the uninstaller. They act on the current user's real folders and registry, so this runs
// in a fresh Wine prefix (or a throwaway Windows account). release_test.sh beside this file
// names the packages through the environment:
//   TESMARIN_SETUP, TESMARIN_VERSION            the installer under test and its version
//   TESMARIN_SETUP_NEXT, TESMARIN_VERSION_NEXT  a newer one, built from a scratch tree
//   TESMARIN_ZIP_EXE                            tesmarin.exe taken out of the portable zip
//   TESMARIN_WINGET_*                           the uninstall entry the winget manifest names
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

std::optional<std::wstring> regText(const wchar_t* key, const wchar_t* name) {
    wchar_t data[2048]{};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}
std::optional<DWORD> regNumber(const wchar_t* key, const wchar_t* name) {
    DWORD data = 0, size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}
bool keyExists(const wchar_t* key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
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
std::optional<DWORD> runCommand(std::wstring line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::nullopt;
    CloseHandle(pi.hThread);
    e2e::Process p;
    p.process = pi.hProcess;
    p.pid = pi.dwProcessId;
    return p.waitExit(120000);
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

// winget installs with the installer's silent switch and then finds the package by the
// manifest's Apps & features entry: that entry must be the one the installer writes, for
// the current user only.
TEST_F(Release, TheWingetManifestNamesTheEntryTheInstallerWrites) {
    const std::wstring code = env(L"TESMARIN_WINGET_PRODUCT_CODE");
    ASSERT_FALSE(code.empty()) << "run through tests/release/release_test.sh";
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code;
    ASSERT_EQ(run(setup, L"/S"), 0u);
    EXPECT_EQ(regText(key.c_str(), L"DisplayName"), env(L"TESMARIN_WINGET_DISPLAY_NAME"));
    EXPECT_EQ(regText(key.c_str(), L"Publisher"), env(L"TESMARIN_WINGET_PUBLISHER"));
    EXPECT_EQ(regText(key.c_str(), L"DisplayVersion"), env(L"TESMARIN_WINGET_DISPLAY_VERSION"));
    EXPECT_EQ(env(L"TESMARIN_WINGET_DISPLAY_VERSION"), version);
    HKEY machine = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &machine), ERROR_SUCCESS)
        << "a machine-wide entry, where the manifest says user scope";
    if (machine) RegCloseKey(machine);
    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(keyExists(key.c_str()));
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
