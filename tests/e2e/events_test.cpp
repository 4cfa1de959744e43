// The events the tray and the lock write, through the test copy that records them in a file
// (Wine keeps no Event Log a test can read): each action writes its event beside its log
// line, with its id and inserts, and only where a machine-wide install registered the source.
#include "tray_fixture.h"
#include "store/events.h"
#include "policy_keys.h"

namespace {

// The source's key as the machine-wide install writes it (Wine's default account may write
// HKLM); taken away again whatever the test's outcome.
struct RegisteredSource {
    const bool made = RegSetKeyValueW(HKEY_LOCAL_MACHINE, store::eventSourceKey, L"EventMessageFile", REG_EXPAND_SZ,
                                      L"C:\\Program Files\\tesmarin\\tesmarin.exe", 80) == ERROR_SUCCESS;
    ~RegisteredSource() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, store::eventSourceKey); }
};

struct Events : Tray {
    std::wstring recordFile() const { return appData.path + L"\\events.txt"; }
    std::string records() const { return e2e::readFile(recordFile()).value_or(""); }
    bool waitRecord(const std::string& line, size_t times = 1) const {
        return e2e::waitUntil([&] { return count(records(), line + "\r\n") == times; }, 10000);
    }
    void startRecording() {
        ASSERT_TRUE(e2e::writeFile(appData.path + L"\\session.txt", "unlocked"));
        writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true}");
        start(e2e::binDir() + L"\\tesmarin_seam_events.exe",
              {{L"TESMARIN_SEAM_EVENTS", recordFile()}, {L"TESMARIN_SEAM_SESSION", appData.path + L"\\session.txt"}});
    }
    void enterAt(DWORD lock, const std::wstring& text) {
        ASSERT_NE(e2e::waitForeground(lock, L"TesmarinLock", 10000), nullptr) << "the lock has no focus";
        e2e::typeText(text);
        e2e::pressKey(VK_RETURN);
    }
};

TEST_F(Events, EachActionWritesItsEventBesideItsLogLine) {
    const RegisteredSource source;
    ASSERT_TRUE(source.made);
    savePassword();
    startRecording();
    SetCursorPos(W / 2, H / 2);

    // A lock from the hot key; a wrong password, then the right one.
    pressCombo('L');
    DWORD lock = waitLocks(1, 15000);
    ASSERT_NE(lock, 0u);
    EXPECT_TRUE(waitRecord("1001 I hot key")) << records();
    EXPECT_EQ(logCount(started), 1u) << "the log line goes with the event";
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::pixelAt(W / 2, H - 20) != RGB(0, 0, 0); }, 10000));
    enterAt(lock, L"Qx7#wrong");
    EXPECT_TRUE(waitRecord("1003 W 1")) << records();
    unlock(lock);
    EXPECT_TRUE(waitRecord("1002 I ")) << records();
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();

    // The watcher ended from outside: the lock hands over, with the log's words for the cause.
    pressCombo('L');
    lock = waitLocks(1, 15000);
    const DWORD watcher = e2e::waitWatcher(lock, 5000);
    ASSERT_NE(watcher, 0u) << "no watcher";
    endProcess(watcher);
    EXPECT_TRUE(e2e::waitUntil([&] { return records().find("1005 W 잠긴 척 비정상 종료") != std::string::npos; }, 10000))
        << records();

    // Five wrong passwords in this lock: five events with the count, then the lock-out's.
    for (int i = 0; i < 5; ++i) {
        enterAt(lock, L"Qx7#wrong");
        ASSERT_TRUE(waitRecord("1003 W " + std::to_string(i + 1))) << records();
    }
    EXPECT_TRUE(waitRecord("1004 W 5|30")) << records();
    endProcess(lock);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 2; }, 5000)) << log();

    // Stay awake on and off with its hot key.
    pressCombo('K');
    EXPECT_TRUE(waitRecord("2001 I Indefinitely")) << records();
    pressCombo('K');
    EXPECT_TRUE(waitRecord("2002 I ")) << records();

    // Nothing typed reaches an event: not the wrong password, nor any part of the right one.
    const std::string all = records();
    for (const char* typed : {"Qx7", "wrong", "#", "right pw"}) EXPECT_EQ(all.find(typed), std::string::npos) << typed;
    EXPECT_EQ(count(all, "1003 W "), 6u) << all;
}

// A policy set or removed while the tray runs: an event per value that changed, and one per
// value ignored, with the value's name first, as administrators filter on it.
TEST_F(Events, PoliciesAppliedAndIgnoredEachWriteTheirEvent) {
    const RegisteredSource source;
    ASSERT_TRUE(source.made);
    const e2e::PolicyScope scope;
    savePassword();
    startRecording();
    ASSERT_TRUE(e2e::setPolicy(L"HKCU", L"AllowStayAwake", 0));
    EXPECT_TRUE(waitRecord("3001 I AllowStayAwake|0")) << records();
    ASSERT_TRUE(e2e::setPolicy(L"HKLM", L"HandOverAfterMinutes", 0));
    EXPECT_TRUE(waitRecord("3002 W HandOverAfterMinutes|HKLM: 0 is outside 1–1440")) << records();
    ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, e2e::policyKey, L"AllowStayAwake"), ERROR_SUCCESS);
    EXPECT_TRUE(waitRecord("3001 I AllowStayAwake|not set")) << records();
    EXPECT_EQ(count(records(), "3002 "), 1u) << "an ignored value is told once, not at every read";
}

// Where no machine-wide install registered the source (a per-user install, the portable
// copy), the same actions write their log lines and no event.
TEST_F(Events, NoneWithoutTheRegisteredSource) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, store::eventSourceKey);
    savePassword();
    startRecording();
    SetCursorPos(W / 2, H / 2);
    pressCombo('L');
    const DWORD lock = waitLocks(1, 15000);
    ASSERT_NE(lock, 0u);
    unlock(lock);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(ended) == 1; }, 5000)) << log();
    pressCombo('K');
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount("깨어 있기 켜짐") == 1; }, 5000)) << log();
    EXPECT_EQ(logCount(started), 1u);
    EXPECT_EQ(records(), "");
}

} // namespace
