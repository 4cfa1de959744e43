// The lock's watcher as someone ending it meets it: replaced at once for as long as the lock
// lives, however often it is ended; and the end after the right password, which waits for no
// watcher. Copies of the program with seams of their own (tests/CMakeLists.txt): a session
// whose lock a test can see and undo, a slow starter, and hot keys kept in a file.
#include <gtest/gtest.h>
#include "harness.h"
#include <tlhelp32.h>
#include <string>
#include "store/password.h"
#include "win/owned.h"

namespace {

constexpr char abnormalEnd[] = "잠긴 척 비정상 종료: ", replaced[] = "잠긴 척 감시 다시 시작: ";

struct Watcher : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process lock;

    void SetUp() override {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    void startCopy(const wchar_t* copy, e2e::EnvVars env) {
        env.emplace_back(L"APPDATA", appData.path);
        lock = e2e::start(e2e::binDir() + L"\\" + copy + L".exe", L"/s", env);
        ASSERT_NE(lock.process, nullptr);
        ASSERT_NE(e2e::waitWindow(lock.pid, L"TesmarinLock", 15000), nullptr);
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    }
    // The session copy: Windows' lock is only recorded, in a file the test reads.
    void startWithSession() {
        ASSERT_TRUE(e2e::writeFile(session(), "unlocked"));
        startCopy(L"tesmarin_seam_session",
                  {{L"TESMARIN_SEAM_SESSION", session()}, {L"TESMARIN_SEAM_SESSION_LOG", appData.file(L"locks.txt")}});
    }
    std::wstring session() const { return appData.file(L"session.txt"); }
    std::string log() const { return e2e::readFile(appData.file(L"Tesmarin\\tesmarin.log")).value_or(""); }
    size_t entries(const std::string& entry) const { return e2e::count(log(), entry); }
    // Ends the watcher that runs now; returns its id (0: none found).
    DWORD endWatcher() const {
        const DWORD pid = e2e::waitWatcher(lock.pid, 10000);
        if (pid == 0) return 0;
        const win::OwnedHandle watcher(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!watcher || !TerminateProcess(watcher.h, 7) || WaitForSingleObject(watcher.h, 10000) != WAIT_OBJECT_0)
            return 0;
        return pid;
    }
    // A watcher other than the one ended runs.
    bool replacedFor(DWORD ended) const {
        return e2e::waitUntil([&] {
            const DWORD now = e2e::waitWatcher(lock.pid, 500);
            return now != 0 && now != ended;
        }, 20000);
    }
    void unlock() {
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_EQ(lock.waitExit(15000), 0u) << "the password typed did not unlock";
    }
};

// Ended from outside, the watcher is handed over for and replaced: the lock ended after it is
// still handed over for, by the new one.
TEST_F(Watcher, AWatcherEndedIsReplacedAndTheLockEndedAfterItStillHandsOver) {
    startWithSession();
    const DWORD first = endWatcher();
    ASSERT_NE(first, 0u) << "no watcher";
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(std::string(abnormalEnd) + "7\r\n") == 1; }, 10000)) << log();
    ASSERT_TRUE(replacedFor(first)) << "no new watcher";
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(std::string(replaced) + "1\r\n") == 1; }, 5000)) << log();
    TerminateProcess(lock.process, 3);
    EXPECT_TRUE(e2e::waitUntil([&] { return entries(std::string(abnormalEnd) + "3\r\n") == 1; }, 10000)) << log();
    // Both asked for Windows' lock.
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::readFile(appData.file(L"locks.txt")).value_or("") == "lock\nlock\n"; },
                               10000))
        << e2e::readFile(appData.file(L"locks.txt")).value_or("(none)");
}

// However often it is ended, another one comes; the log says so at most once a minute.
TEST_F(Watcher, AWatcherEndedTenTimesIsReplacedAnEleventhTime) {
    startWithSession();
    for (int i = 0; i < 10; ++i) {
        const DWORD ended = endWatcher();
        ASSERT_NE(ended, 0u) << "no watcher to end, round " << i;
        ASSERT_TRUE(replacedFor(ended)) << "not replaced after round " << i;
    }
    EXPECT_NE(e2e::waitWatcher(lock.pid, 5000), 0u) << "no eleventh watcher";
    EXPECT_EQ(entries(replaced), 1u) << log();
    EXPECT_EQ(entries(abnormalEnd), 10u) << log();
    unlock();
}

// The right password while the first starter is still at work (it waits longer than the lock
// gives it): the windows are gone before the lock's wait for it could have ended, since the
// lock ends the starter once that wait ends.
TEST_F(Watcher, TheWindowsGoAtThePasswordWhileTheWatcherStillStarts) {
    const std::wstring slow = appData.file(L"slow-starter");
    startCopy(L"tesmarin_seam_starter", {{L"TESMARIN_SEAM_STARTER_BEFORE", slow}});
    ASSERT_TRUE(e2e::waitUntil([&] { return GetFileAttributesW(slow.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000))
        << "no starter";
    const std::vector<DWORD> starters = e2e::childrenOf(lock.pid);
    ASSERT_FALSE(starters.empty());
    const win::OwnedHandle starter(OpenProcess(SYNCHRONIZE, FALSE, starters.back()));
    ASSERT_TRUE(starter);
    e2e::typeText(L"right pw");
    e2e::pressKey(VK_RETURN);
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::topWindows(lock.pid).empty(); }, 15000)) << "the windows stay";
    EXPECT_EQ(WaitForSingleObject(starter.h, 0), WAIT_TIMEOUT) << "the windows stayed until the starter was given up on";
    EXPECT_EQ(lock.waitExit(15000), 0u);
    EXPECT_EQ(log().find(abnormalEnd), std::string::npos) << log();
}

// The accessibility hot keys go off only once a watcher, which would put them back, runs: a
// lock ended before that leaves them as the owner had them.
TEST_F(Watcher, TheHotKeysStayOnUntilAWatcherRuns) {
    const std::wstring flags = appData.file(L"hotkeys.txt"), slow = appData.file(L"slow-starter");
    const std::string before = "126 126 30 0 4\n", locked = "122 122 26 0 0\n";
    ASSERT_TRUE(e2e::writeFile(flags, before));
    startCopy(L"tesmarin_seam_hotkeys_slow", {{L"TESMARIN_SEAM_HOTKEYS", flags}, {L"TESMARIN_SEAM_STARTER_BEFORE", slow}});
    ASSERT_TRUE(e2e::waitUntil([&] { return GetFileAttributesW(slow.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000))
        << "no starter";
    EXPECT_EQ(e2e::readFile(flags).value_or(""), before) << "off before any watcher runs";
    // The next starter, once the first is given up on, starts the watcher: then they go off.
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::readFile(flags).value_or("") == locked; }, 30000))
        << e2e::readFile(flags).value_or("(none)");
    unlock();
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::readFile(flags).value_or("") == before; }, 5000))
        << e2e::readFile(flags).value_or("(none)");
}

} // namespace
