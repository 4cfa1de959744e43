// The tray controller as a user meets it: one per session, its icon and hot keys, and the
// lock screens it starts from a click, a key, absence or a corner.
#include "tray/host.h"
#include "tray_fixture.h"
#include "win/owned.h"

namespace {

TEST_F(Tray, ASecondInstanceIsRefusedAndTheFirstKeepsRunning) {
    savePassword();
    startQuiet();
    e2e::Process second = e2e::startTesmarin(L"tray", appData.path);
    HWND box = e2e::waitWindow(second.pid, L"#32770", 15000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(windowText(box), L"tesmarin");
    EXPECT_EQ(boxText(box),
              *win::u16(korean ? "tesmarin이 이미 작업 표시줄 오른쪽 아래(트레이)에서 실행 중이에요."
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
    SetCursorPos(W / 2, H / 2); // off the icon, whose tooltip would stand in the way
    // Wine's tray shows the balloons an earlier test queued even after its tray has gone, one
    // after another: they must all be over first.
    ULONGLONG lastSeen = GetTickCount64();
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            if (balloonShown()) lastSeen = GetTickCount64();
            return GetTickCount64() - lastSeen > 2000;
        },
        60000))
        << "an earlier balloon stays";
    start();
    EXPECT_FALSE(e2e::waitUntil(balloonShown, 3500));
    EXPECT_EQ(e2e::readFile(dataFile(L"settings.json")), "{\"shownWelcome\": true, \"idleMinutes\": 0}");
    tray.kill();

    writeSettings("{\"idleMinutes\": 0, \"hotCorner\": 3}");
    start();
    std::string saved;
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            saved = e2e::readFile(dataFile(L"settings.json")).value_or("");
            return saved.find("shownWelcome") != std::string::npos;
        },
        10000))
        << saved;
    EXPECT_NE(saved.find("\"shownWelcome\": true"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"idleMinutes\": 0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"hotCorner\": 3"), std::string::npos) << saved;
    EXPECT_TRUE(e2e::waitUntil(balloonShown, 6000));
}

TEST_F(Tray, OneLockAtATimeFromTheIconAndTheHotKey) {
    if (!e2e::underWine())
        GTEST_SKIP() << e2e::handsOverToWindows;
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
    const DWORD third = waitLocks(1, 15000);
    Sleep(1000);
    EXPECT_EQ(lockPids().size(), 1u);
    EXPECT_EQ(logCount(started), 3u);
    EXPECT_TRUE(tray.running());
    SetCursorPos(W / 2, H / 2);
    unlock(third);
}

// Ended without the password, a lock the tray started hands over to Windows' own lock,
// and so does its watcher; the tray's own entries stay as they are.
TEST_F(Tray, ALockEndedWithoutThePasswordHandsOverToWindowsLock) {
    savePassword();
    startQuietWithSession();
    SetCursorPos(W / 2, H / 2);
    const auto handedOver = [&](const std::string& code) {
        const std::string text = log();
        const size_t at = text.find("잠긴 척 비정상 종료: " + code + "\r\n");
        return at != std::string::npos && text.find("Windows 잠금\r\n", at) != std::string::npos;
    };

    pressCombo('L');
    DWORD lock = waitLocks(1, 15000);
    ASSERT_NE(e2e::waitWatcher(lock, 5000), 0u) << "no watcher";
    endProcess(lock); // exit code 99; its watcher ends by itself
    EXPECT_TRUE(e2e::waitUntil([&] { return handedOver("99"); }, 10000)) << log();
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();

    pressCombo('L');
    lock = waitLocks(1, 15000);
    const DWORD watcher = e2e::waitWatcher(lock, 5000);
    ASSERT_NE(watcher, 0u) << "no watcher";
    endProcess(watcher);
    EXPECT_TRUE(e2e::waitUntil([&] { return count(log(), "비정상 종료") == 2; }, 10000)) << log();
    EXPECT_EQ(lockPids().count(lock), 1u) << "the lock went with its watcher";
    unlock(lock);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 2; }, 5000)) << log();

    pressCombo('L');
    lock = waitLocks(1, 15000);
    const DWORD lastWatcher = e2e::waitWatcher(lock, 5000);
    ASSERT_NE(lastWatcher, 0u) << "no watcher";
    const win::OwnedHandle watching(OpenProcess(SYNCHRONIZE, FALSE, lastWatcher));
    unlock(lock);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 3; }, 5000)) << log();
    EXPECT_EQ(count(log(), "비정상 종료"), 2u) << log();
    EXPECT_EQ(WaitForSingleObject(watching.h, 0), WAIT_OBJECT_0) << "a watcher outlived the lock";
}

// "End process tree" on the tray while it shows a lock: the watcher is in neither tree.
TEST_F(Tray, EndingTheTraysProcessTreeWhileLockedHandsOver) {
    savePassword();
    startQuietWithSession();
    SetCursorPos(W / 2, H / 2);
    pressCombo('L');
    const DWORD lock = waitLocks(1, 15000);
    ASSERT_NE(lock, 0u);
    const DWORD watcher = e2e::waitWatcher(lock, 10000);
    ASSERT_NE(watcher, 0u) << "no watcher";
    const DWORD parent = e2e::parentOf(watcher);
    EXPECT_NE(parent, lock);
    EXPECT_NE(parent, tray.pid);
    const win::OwnedHandle watching(OpenProcess(SYNCHRONIZE, FALSE, watcher));
    e2e::endProcessTree(tray.pid, 1);
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const std::string text = log();
            const size_t at = text.find("잠긴 척 비정상 종료: 1\r\n");
            return at != std::string::npos && text.find("Windows 잠금\r\n", at) != std::string::npos;
        },
        10000))
        << log();
    // It ends once Windows' lock shows.
    EXPECT_EQ(WaitForSingleObject(watching.h, 20000), WAIT_OBJECT_0) << "the watcher stays";
}

TEST_F(Tray, TheIconComesBackWhenTheTaskbarIsCreatedAndGoesWithTheWindow) {
    if (!e2e::underWine())
        GTEST_SKIP() << "sees the icon come and go in Wine's tray window; Windows has no such window "
                        "(checked by hand: restart Explorer)";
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
    const DWORD lock = waitLocks(1, 15000);
    SetCursorPos(W / 2, H / 2);
    unlock(lock);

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
    // The run's minute counts from when the tray took the key, the idle minute from the key
    // itself: the run can end one tick after the lock starts.
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount("깨어 있기 꺼짐") == 1; }, 6000)) << log();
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

    // The lock starts 500 ms after the first corner tick that sees the cursor, never at
    // once; the schedule itself is unit-tested, so a slow machine only waits longer here.
    const auto dwellUntilLock = [&](size_t n) {
        SetCursorPos(W - 1, 0);
        const ULONGLONG t0 = GetTickCount64();
        EXPECT_TRUE(e2e::waitUntil([&] { return logCount(started) == n; }, 10000)) << log();
        EXPECT_GE(GetTickCount64() - t0, 500u);
    };
    dwellUntilLock(1);
    const DWORD first = waitLocks(1, 15000);

    // Unlocked with the cursor still in the corner: nothing until it has left.
    unlock(first);
    ASSERT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();
    Sleep(1500);
    EXPECT_EQ(logCount(started), 1u);
    SetCursorPos(W / 2, H / 2);
    // A corner tick that sees the cursor gone re-arms it. Nothing outside shows when the
    // tray's own tick has run, so the test gives it one and waits until it is handled.
    DWORD_PTR handled = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_TIMER, tray::timerCorner, 0, SMTO_NORMAL, 30000, &handled))
        << "the tray does not answer";
    dwellUntilLock(2);
    const DWORD second = waitLocks(1, 15000);
    SetCursorPos(W / 2, H / 2);
    unlock(second);
}

} // namespace
