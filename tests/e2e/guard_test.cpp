// The lock's guard as another program meets it: a window in front before the lock, one that
// comes to the front after input, one that keeps raising itself above the lock, a lock window
// minimised, hidden or moved from outside, and the accessibility hot keys off while locked.
// Under Wine a hand-over is only its log entries (Windows' lock is not implemented there); on
// Windows it would lock this session for every later test, so those tests run under Wine only.
#include <gtest/gtest.h>
#include "harness.h"
#include <wtsapi32.h>
#include <functional>
#include <string>
#include "store/password.h"

namespace {

constexpr char focusLost[] = "잠긴 척 포커스 빼앗김: intruder.exe\r\n", above[] = "잠긴 척 위에 다른 창: intruder.exe\r\n",
               exposed[] = "잠긴 척 화면 드러남: ";
constexpr UINT guardTicks = WM_APP + 12;
constexpr UINT grabQuietly = WM_APP + 1, grabAfterKey = WM_APP + 2; // intruder.cpp's orders

struct Guard : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process lock, intruder;
    HWND window = nullptr;
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);

    void SetUp() override {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    void startLock(const std::wstring& exe = e2e::tesmarinExe(), e2e::EnvVars env = {}) {
        env.emplace_back(L"APPDATA", appData.path);
        lock = e2e::start(exe, L"/s", env);
        ASSERT_NE(lock.process, nullptr);
        window = e2e::waitWindow(lock.pid, L"TesmarinLock", 15000);
        ASSERT_NE(window, nullptr);
        // Keys go where the pointer is when no window manager runs: on the lock, and away from
        // where the intruder's windows show (the middle half), since under Wine a window that
        // appears under the pointer makes a mouse move, which is input to the guard.
        SetCursorPos(W / 8, H / 8);
        ASSERT_TRUE(waitTicks(1)) << "the guard never looked";
    }
    unsigned long ticks() const { return static_cast<unsigned long>(SendMessageW(window, guardTicks, 0, 0)); }
    // The guard has looked n more times: time passes in its own ticks, not in a fixed wait.
    bool waitTicks(unsigned long n) const {
        const unsigned long from = ticks();
        return e2e::waitUntil([&] { return ticks() >= from + n; }, n * 1000 + 5000);
    }
    void startIntruder(const wchar_t* mode) {
        intruder = e2e::start(e2e::binDir() + L"\\intruder.exe", mode);
        ASSERT_NE(intruder.process, nullptr);
        ASSERT_TRUE(e2e::waitUntil([&] { return !e2e::topWindows(intruder.pid, false).empty(); }, 10000));
    }
    void order(UINT what) const {
        for (DWORD thread : e2e::threadsOf(intruder.pid)) PostThreadMessageW(thread, what, 0, 0);
    }
    bool intruderInFront() const {
        DWORD pid = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &pid);
        return pid == intruder.pid;
    }
    std::string log() const { return e2e::readFile(appData.file(L"Tesmarin\\tesmarin.log")).value_or(""); }
    size_t entries(const std::string& entry) const {
        const std::string text = log();
        size_t n = 0;
        for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) ++n;
        return n;
    }
    void unlockWithoutAClick() {
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_EQ(lock.waitExit(10000), 0u) << "the password typed did not unlock";
    }
    // Windows unlocked, as the session tells every lock window: the guard hands over again.
    void windowsUnlocked() const { PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0); }
};

// The idle lock on Windows: the program in front stays there, and the hook carries the keys.
TEST_F(Guard, AWindowInFrontBeforeTheLockMayKeepTheForeground) {
    if (!e2e::underWine()) GTEST_SKIP() << e2e::handsOverToWindows; // should it fail
    startIntruder(L"front");
    ASSERT_TRUE(e2e::waitUntil([&] { return intruderInFront(); }, 5000));
    startLock();
    ASSERT_TRUE(e2e::waitUntil([&] { return intruderInFront(); }, 5000)) << "the window never came back to the front";
    ASSERT_TRUE(waitTicks(5));
    EXPECT_EQ(log().find("잠긴 척 포커스"), std::string::npos) << log();
    unlockWithoutAClick();
}

TEST_F(Guard, AWindowTakingTheForegroundAfterInputHandsOverOnceAndAgainAfterAnUnlock) {
    if (!e2e::underWine()) GTEST_SKIP() << e2e::handsOverToWindows;
    startLock();
    startIntruder(L"wait");
    // No input since the last tick, as a reminder or a "Save changes?" prompt: left alone.
    ASSERT_TRUE(waitTicks(2));
    order(grabQuietly);
    ASSERT_TRUE(e2e::waitUntil([&] { return intruderInFront(); }, 5000));
    ASSERT_TRUE(waitTicks(3));
    EXPECT_EQ(entries(focusLost), 0u) << log();

    // Right after a key, as after a gesture or a click: handed over by the second tick, once.
    order(grabAfterKey);
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(focusLost) == 1; }, 5000)) << log();
    ASSERT_TRUE(waitTicks(4));
    EXPECT_EQ(entries(focusLost), 1u) << log();
    EXPECT_NE(log().find("Windows 잠금", log().find(focusLost)), std::string::npos) << log();

    // After Windows' lock and the owner's sign-in, the windows then in front are left alone, and
    // a new intrusion hands over again.
    windowsUnlocked();
    ASSERT_TRUE(waitTicks(5));
    EXPECT_EQ(entries(focusLost), 1u) << log();
    order(grabAfterKey);
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(focusLost) == 2; }, 5000)) << log();
    EXPECT_TRUE(lock.running());
    unlockWithoutAClick();
}

TEST_F(Guard, ATopmostWindowThatKeepsRaisingItselfAboveTheLockHandsOver) {
    if (!e2e::underWine()) GTEST_SKIP() << e2e::handsOverToWindows;
    startLock();
    startIntruder(L"raise");
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(above) >= 1; }, 8000)) << log();
    intruder.kill();
    EXPECT_TRUE(lock.running());
    unlockWithoutAClick();
}

TEST_F(Guard, ALockWindowMinimisedHiddenOrMovedIsWholeAgainAndHandsOver) {
    if (!e2e::underWine()) GTEST_SKIP() << e2e::handsOverToWindows;
    startLock();
    const auto whole = [&] {
        RECT r{};
        GetWindowRect(window, &r);
        return IsWindowVisible(window) && !IsIconic(window) && r.left == 0 && r.top == 0 && r.right == W &&
               r.bottom == H;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"minimised", [&] { ShowWindow(window, SW_MINIMIZE); }},
        {"hidden", [&] { ShowWindow(window, SW_HIDE); }},
        {"moved", [&] { SetWindowPos(window, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(whole());
        c.act();
        EXPECT_TRUE(e2e::waitUntil(whole, 5000)) << "not put right";
        EXPECT_TRUE(e2e::waitUntil([&] { return entries(exposed) == n + 1; }, 5000)) << log();
        ++n;
        windowsUnlocked(); // armed again for the next case
        ASSERT_TRUE(waitTicks(1));
    }
    unlockWithoutAClick();
}

// Shift five times and the other accessibility hot keys open dialogs over every window. The
// test copy keeps the system's flags in a file (Wine does not implement them).
TEST_F(Guard, TheAccessibilityHotKeysAreOffWhileLockedAndBackAfter) {
    const std::wstring flags = appData.file(L"hotkeys.txt");
    const std::string before = "126 126 30 0 4\n", locked = "122 122 26 0 0\n";
    const std::wstring seamCopy = e2e::binDir() + L"\\tesmarin_seam_hotkeys.exe";
    const auto flagsAre = [&](const std::string& want) {
        return e2e::waitUntil([&] { return e2e::readFile(flags).value_or("") == want; }, 5000);
    };
    ASSERT_TRUE(e2e::writeFile(flags, before));
    startLock(seamCopy, {{L"TESMARIN_SEAM_HOTKEYS", flags}});
    EXPECT_TRUE(flagsAre(locked)) << e2e::readFile(flags).value_or("(none)");
    unlockWithoutAClick();
    EXPECT_TRUE(flagsAre(before)) << e2e::readFile(flags).value_or("(none)");

    // Ended from outside, the lock cannot put them back: its watcher does.
    if (!e2e::underWine()) GTEST_SKIP() << e2e::handsOverToWindows;
    startLock(seamCopy, {{L"TESMARIN_SEAM_HOTKEYS", flags}});
    e2e::Process watcher;
    watcher.pid = e2e::waitWatcher(lock.pid, 10000);
    ASSERT_NE(watcher.pid, 0u) << "no watcher";
    watcher.process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, watcher.pid);
    EXPECT_TRUE(flagsAre(locked));
    TerminateProcess(lock.process, 1);
    EXPECT_TRUE(flagsAre(before)) << e2e::readFile(flags).value_or("(none)");
}

} // namespace
