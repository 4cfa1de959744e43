// The tray controller as a user meets it: one per session, its icon and hot keys, and the
// lock screens it starts from a click, a key, absence or a corner.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "harness.h"
#include <shellapi.h>
#include <tlhelp32.h>
#include "lock/locale.h"
#include "store/password.h"
#include "win/utf.h"

namespace {

constexpr char started[] = "잠긴 척 시작";
constexpr char ended[] = "잠긴 척 끝남";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Visible lock-screen windows of every process: the tray starts them, so their ids are
// not known in advance.
std::set<DWORD> lockPids() {
    std::set<DWORD> pids;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            if (IsWindowVisible(w) && e2e::className(w) == L"TesmarinLock") {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                reinterpret_cast<std::set<DWORD>*>(lp)->insert(pid);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&pids));
    return pids;
}

void endProcess(DWORD pid) {
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(p, 99);
        WaitForSingleObject(p, 10000);
        CloseHandle(p);
    }
}

// Processes the tray started: a lock screen may not have its window yet.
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

void pressCombo(WORD key) {
    e2e::keyDown(VK_CONTROL);
    e2e::keyDown(VK_MENU);
    e2e::pressKey(key);
    e2e::keyUp(VK_MENU);
    e2e::keyUp(VK_CONTROL);
}

std::wstring windowText(HWND w) {
    wchar_t text[512]{};
    GetWindowTextW(w, text, 512);
    return text;
}

// The texts of a message box's static controls, joined.
std::wstring boxText(HWND box) {
    std::wstring all;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM lp) -> BOOL {
            if (_wcsicmp(e2e::className(child).c_str(), L"Static") == 0)
                *reinterpret_cast<std::wstring*>(lp) += windowText(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// The icon in Wine's system tray window, top left of the screen.
constexpr int iconX = 13, iconY = 32;

struct Tray : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process tray;
    HWND window = nullptr;
    const bool korean = lock::isKoreanLocale(lock::localeName());
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);

    ~Tray() override {
        const DWORD pid = tray.pid;
        tray.kill();
        // Left running, a lock screen would cover the next test and hold the runner's output.
        if (pid)
            for (DWORD child : childrenOf(pid)) endProcess(child);
        for (DWORD lock : lockPids()) endProcess(lock);
    }

    void savePassword() {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    std::wstring dataFile(const wchar_t* name) const { return appData.path + L"\\Tesmarin\\" + name; }
    void writeSettings(const std::string& json) {
        CreateDirectoryW((appData.path + L"\\Tesmarin").c_str(), nullptr);
        ASSERT_TRUE(e2e::writeFile(dataFile(L"settings.json"), json));
    }
    std::string log() const { return e2e::readFile(dataFile(L"tesmarin.log")).value_or(""); }
    size_t logCount(const std::string& line) const { return count(log(), line); }

    static HWND trayWindowOf(DWORD pid) {
        for (HWND w : e2e::topWindows(pid, false))
            if (e2e::className(w) == L"TesmarinTray") return w;
        return nullptr;
    }
    // A test that is not about absence must not meet the idle lock: Wine's last input can
    // be older than any threshold.
    void startQuiet(const std::string& moreSettings = "") {
        writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true" + moreSettings + "}");
        start();
    }
    void start() {
        tray = e2e::startTesmarin(L"tray", appData.path);
        ASSERT_NE(tray.process, nullptr);
        ASSERT_TRUE(e2e::waitUntil([&] { return (window = trayWindowOf(tray.pid)) != nullptr; }, 15000));
        Sleep(300); // the hot keys and timers come right after the window
    }
    // Waits for exactly `n` lock screens, then gives their process id when n is 1.
    DWORD waitLocks(size_t n, DWORD timeoutMs) {
        std::set<DWORD> pids;
        const bool seen = e2e::waitUntil([&] { return (pids = lockPids()).size() == n; }, timeoutMs);
        EXPECT_TRUE(seen) << pids.size() << " lock screens";
        return pids.size() == 1 ? *pids.begin() : 0;
    }
    // Types the password into the lock screen and waits for it to end. The pointer must be
    // over the lock screen: without a window manager keys go where it is.
    void unlock(DWORD pid) {
        // Keys typed before the lock screen has painted can miss it.
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                const COLORREF c = e2e::pixelAt(W / 2, H - 20);
                return c != CLR_INVALID && c != RGB(0, 0, 0);
            },
            10000));
        Sleep(200);
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_TRUE(e2e::waitUntil([&] { return lockPids().count(pid) == 0; }, 10000));
    }
};

// A balloon of Wine's system tray on the screen.
bool balloonShown() {
    bool shown = false;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            if (IsWindowVisible(w) && _wcsicmp(e2e::className(w).c_str(), L"tooltips_class32") == 0)
                *reinterpret_cast<bool*>(lp) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// Wine hides its tray window while it holds no icon.
bool trayIconShown() {
    HWND tray = FindWindowW(nullptr, L"Wine System Tray");
    return tray && IsWindowVisible(tray);
}

TEST_F(Tray, ASecondInstanceIsRefusedAndTheFirstKeepsRunning) {
    savePassword();
    startQuiet();
    e2e::Process second = e2e::startTesmarin(L"tray", appData.path);
    HWND box = e2e::waitWindow(second.pid, L"#32770", 15000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), L"tesmarin");
    EXPECT_EQ(boxText(box), *win::u16(korean ? "tesmarin이 이미 작업 표시줄 오른쪽 아래(트레이)에서 실행 중이에요."
                                             : "tesmarin is already running in the system tray."));
    EXPECT_EQ(trayWindowOf(second.pid), nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.waitExit(10000), 0u);

    EXPECT_TRUE(tray.running());
    EXPECT_EQ(trayWindowOf(tray.pid), window);
    EXPECT_EQ(logCount("트레이 시작"), 1u);
}

TEST_F(Tray, WithoutAPasswordTheSetUpDialogComesFirstAndClosingItEndsTheTray) {
    tray = e2e::startTesmarin(L"tray", appData.path);
    HWND dialog = e2e::waitWindow(tray.pid, L"TesmarinConfig", 15000);
    ASSERT_NE(dialog, nullptr);
    // The instance test comes before the password: a second one is refused even now.
    e2e::Process second = e2e::startTesmarin(L"tray", appData.path);
    HWND box = e2e::waitWindow(second.pid, L"#32770", 15000);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.waitExit(10000), 0u);

    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(tray.waitExit(10000), 0u);
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(e2e::readFile(dataFile(L"settings.json")).has_value());
}

TEST_F(Tray, TheWelcomeBalloonComesOnceAndItsFlagKeepsTheOtherSettings) {
    savePassword();
    // Already welcomed: no balloon, and the file stays as it was. Wine shows a balloon
    // about 2 s after it is asked for.
    writeSettings("{\"shownWelcome\": true, \"idleMinutes\": 0}");
    start();
    EXPECT_FALSE(e2e::waitUntil(balloonShown, 3500));
    EXPECT_EQ(e2e::readFile(dataFile(L"settings.json")), "{\"shownWelcome\": true, \"idleMinutes\": 0}");
    tray.kill();

    writeSettings("{\"idleMinutes\": 0, \"hotCorner\": 3}");
    start();
    const std::string saved = e2e::readFile(dataFile(L"settings.json")).value_or("");
    EXPECT_NE(saved.find("\"shownWelcome\": true"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"idleMinutes\": 0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"hotCorner\": 3"), std::string::npos) << saved;
    EXPECT_TRUE(e2e::waitUntil(balloonShown, 6000));
}

TEST_F(Tray, OneLockAtATimeFromTheIconAndTheHotKey) {
    savePassword();
    startQuiet();

    e2e::clickAt(iconX, iconY);
    const DWORD first = waitLocks(1, 15000);
    ASSERT_NE(first, 0u);
    SetCursorPos(W / 2, H / 2);
    pressCombo('L'); // while it runs: nothing
    Sleep(1000);
    EXPECT_EQ(lockPids().size(), 1u);
    EXPECT_EQ(logCount(started), 1u);
    EXPECT_EQ(logCount(ended), 0u);
    unlock(first);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();

    // The hot key alone starts the next one; a lock ended from outside is reported too.
    pressCombo('L');
    const DWORD second = waitLocks(1, 15000);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(logCount(started), 2u);
    endProcess(second);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 2; }, 5000)) << log();

    // A click and the hot key in quick succession start one.
    e2e::clickAt(iconX, iconY);
    pressCombo('L');
    waitLocks(1, 15000);
    Sleep(1000);
    EXPECT_EQ(lockPids().size(), 1u);
    EXPECT_EQ(logCount(started), 3u);
    EXPECT_TRUE(tray.running());
}

TEST_F(Tray, TheIconComesBackWhenTheTaskbarIsCreatedAndGoesWithTheWindow) {
    savePassword();
    startQuiet();
    ASSERT_TRUE(e2e::waitUntil(trayIconShown, 5000));

    // What an Explorer restart does: the shell forgets the icon, then broadcasts.
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid)) << "not the icon (tray window, 1)";
    ASSERT_TRUE(e2e::waitUntil([] { return !trayIconShown(); }, 5000));
    PostMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_TRUE(e2e::waitUntil(trayIconShown, 5000));
    e2e::clickAt(iconX, iconY); // and it still answers
    endProcess(waitLocks(1, 15000));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(tray.waitExit(10000), 0u);
    EXPECT_TRUE(e2e::waitUntil([] { return !trayIconShown(); }, 5000));
}

TEST_F(Tray, CtrlAltKTogglesStayAwake) {
    savePassword();
    startQuiet();
    pressCombo('K');
    const std::string on = std::string("깨어 있기 켜짐 ") + (korean ? "계속" : "Indefinitely");
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(on) == 1; }, 5000)) << log();
    EXPECT_TRUE(e2e::waitUntil(balloonShown, 6000));
    pressCombo('K');
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount("깨어 있기 꺼짐") == 1; }, 5000)) << log();
    EXPECT_EQ(logCount(on), 1u);
}

// One minute without input: a one-minute stay-awake run ends and the idle lock starts,
// each once, at the first slow tick past the minute.
TEST_F(Tray, AMinuteWithoutInputEndsAMinuteOfStayAwakeAndLocks) {
    savePassword();
    writeSettings("{\"idleMinutes\": 1, \"awakeMinutes\": 1, \"shownWelcome\": true}");
    SetCursorPos(W / 2, H / 2);
    start();
    pressCombo('K'); // the last input
    const ULONGLONG t0 = GetTickCount64();
    ASSERT_TRUE(e2e::waitUntil([&] { return logCount("깨어 있기 켜짐") == 1; }, 5000)) << log();

    ASSERT_TRUE(e2e::waitUntil([&] { return logCount(started) == 1; }, 70000)) << log();
    const double seconds = double(GetTickCount64() - t0) / 1000.0;
    EXPECT_GE(seconds, 59.5);
    EXPECT_LE(seconds, 66.0);
    EXPECT_EQ(logCount("깨어 있기 꺼짐"), 1u) << log();
    const DWORD lock = waitLocks(1, 15000);

    // Still idle at the next slow ticks, but one lock runs already.
    Sleep(5500);
    EXPECT_EQ(logCount(started), 1u);
    unlock(lock); // typing is input: no new lock follows
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();
    Sleep(5500);
    EXPECT_EQ(logCount(started), 1u);
}

TEST_F(Tray, TheHotCornerLocksAfterTheDwellAndWaitsToBeLeft) {
    savePassword();
    SetCursorPos(W / 2, H / 2);
    startQuiet(", \"hotCorner\": 2"); // top right

    SetCursorPos(W - 4, 0); // one pixel outside the zone
    Sleep(1000);
    EXPECT_EQ(logCount(started), 0u);

    // The lock starts 500 ms after the first corner tick that sees the cursor, which comes
    // up to 250 ms after it arrives.
    const auto dwellUntilLock = [&](size_t n) {
        SetCursorPos(W - 1, 0);
        const ULONGLONG t0 = GetTickCount64();
        EXPECT_TRUE(e2e::waitUntil([&] { return logCount(started) == n; }, 3000)) << log();
        const ULONGLONG ms = GetTickCount64() - t0;
        EXPECT_GE(ms, 500u);
        EXPECT_LE(ms, 1500u);
    };
    dwellUntilLock(1);
    const DWORD first = waitLocks(1, 15000);

    // Unlocked with the cursor still in the corner: nothing until it has left.
    unlock(first);
    ASSERT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();
    Sleep(1500);
    EXPECT_EQ(logCount(started), 1u);
    SetCursorPos(W / 2, H / 2);
    Sleep(600);
    dwellUntilLock(2);
    waitLocks(1, 15000);
}

} // namespace
