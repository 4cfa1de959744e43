// What happens while the lock starts: keys typed before its first window exists, and the
// start of its watcher going slowly or the lock dying meanwhile. Each uses a copy of the
// program with one seam of its own (tests/CMakeLists.txt); the shipped program has none.
#include <gtest/gtest.h>
#include "harness.h"
#include <tlhelp32.h>
#include <string>
#include "store/password.h"
#include "win/owned.h"

namespace {

constexpr char abnormalEnd[] = "잠긴 척 비정상 종료: ";

struct LockStart : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process lock;

    void SetUp() override {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    // The starter's copy also records Windows' lock in a file instead of locking (a hand-over
    // on Windows would lock this session for every later test).
    void startCopy(const wchar_t* copy, const wchar_t* seam, const std::wstring& seamValue) {
        ASSERT_TRUE(e2e::writeFile(session(), "unlocked"));
        lock = e2e::start(e2e::binDir() + L"\\" + copy + L".exe", L"/s",
                          {{L"APPDATA", appData.path}, {seam, seamValue}, {L"TESMARIN_SEAM_SESSION", session()}});
        ASSERT_NE(lock.process, nullptr);
    }
    std::wstring session() const { return appData.file(L"session.txt"); }
    std::string log() const { return e2e::readFile(appData.file(L"Tesmarin\\tesmarin.log")).value_or(""); }
    bool exists(const std::wstring& path) const { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

// Processes running the given executable (file name), this test's lock among them.
size_t running(const wchar_t* exe) {
    win::OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    size_t n = 0;
    for (BOOL more = Process32FirstW(snapshot.h, &entry); more; more = Process32NextW(snapshot.h, &entry))
        if (_wcsicmp(entry.szExeFile, exe) == 0) ++n;
    return n;
}

// Keys typed from the moment the hook is in place, before any lock window exists, wait for the
// lock and reach its box in order: the whole password and its Enter.
TEST_F(LockStart, KeysTypedBeforeTheFirstWindowAllReachTheBoxInOrder) {
    const std::wstring ready = appData.file(L"hook-ready");
    startCopy(L"tesmarin_seam_early", L"TESMARIN_SEAM_EARLY_KEYS", ready);
    ASSERT_TRUE(e2e::waitUntil([&] { return exists(ready); }, 15000)) << "the hook was never in place";
    EXPECT_TRUE(e2e::topWindows(lock.pid).empty()) << "a window came before the keys";
    e2e::typeText(L"right pw");
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(15000), 0u) << "the password typed before the windows did not unlock";
}

// A starter the lock gave up on (it waits ten seconds) had already started a watcher, which the
// lock knows nothing of; the right password must leave that one silent too.
TEST_F(LockStart, AWatcherOfAStarterGivenUpOnStaysSilentAfterThePassword) {
    startCopy(L"tesmarin_seam_starter", L"TESMARIN_SEAM_STARTER", appData.file(L"slow-starter"));
    ASSERT_NE(e2e::waitWindow(lock.pid, L"TesmarinLock", 15000), nullptr);
    // The lock, the watcher of the starter given up on, and the watcher of the next starter.
    ASSERT_TRUE(e2e::waitUntil([] { return running(L"tesmarin_seam_starter.exe") >= 3; }, 30000))
        << running(L"tesmarin_seam_starter.exe") << " running";
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    e2e::typeText(L"right pw");
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(15000), 0u);
    // A starter still at work is left to finish (its sleep is twelve seconds); the watcher it
    // starts finds the lock unlocked.
    EXPECT_TRUE(e2e::waitUntil([] { return running(L"tesmarin_seam_starter.exe") == 0; }, 20000))
        << "a watcher stays";
    EXPECT_EQ(log().find(abnormalEnd), std::string::npos) << log();
    EXPECT_EQ(log().find("Windows 잠금"), std::string::npos) << log();
}

// The lock dies while its first starter is still at work: the watcher already started is the
// one that hands over, and the starter leaves it alone.
TEST_F(LockStart, ALockThatDiesWhileItsWatcherStartsStillHandsOver) {
    const std::wstring slow = appData.file(L"slow-starter");
    startCopy(L"tesmarin_seam_starter", L"TESMARIN_SEAM_STARTER_BEFORE", slow);
    ASSERT_TRUE(e2e::waitUntil([&] { return exists(slow); }, 15000)) << "no starter";
    TerminateProcess(lock.process, 3);
    const std::string entry = std::string(abnormalEnd) + "3\r\n";
    const auto handedOver = [&] {
        const std::string text = log();
        const size_t at = text.find(entry);
        return at != std::string::npos && text.find("Windows 잠금\r\n", at) != std::string::npos;
    };
    EXPECT_TRUE(e2e::waitUntil(handedOver, 30000)) << log();
    EXPECT_TRUE(e2e::waitUntil([] { return running(L"tesmarin_seam_starter.exe") == 0; }, 30000));
}

} // namespace
