// `tesmarin awake ...` against the running tray: what each order leaves in the menu, the
// settings file and the log, and what a malformed order, data from another program or no
// tray at all leave (nothing).
#include <algorithm>
#include <cstdio>
#include <map>
#include "store/settings.h"
#include "tray/awake.h"
#include "tray/host.h"
#include "tray/menu.h"
#include "tray/remote.h"
#include "tray_fixture.h"

namespace {

// The root menu's items, separators not counted, and the stay-awake item among them.
constexpr size_t rootItems = 9, rootAwakeItem = 1;

struct CommandLine : Tray {
    // Runs the command to its end; its exit code. It must show no window while it runs.
    std::optional<DWORD> command(const std::wstring& args) {
        e2e::Process p = e2e::startTesmarin(args, appData.path);
        if (!p.process) return std::nullopt;
        bool sawWindow = false;
        e2e::waitUntil(
            [&] {
                sawWindow = sawWindow || !e2e::topWindows(p.pid).empty();
                return !p.running();
            },
            30000);
        EXPECT_FALSE(sawWindow) << "a window of: " << win::fromUtf16(args);
        return p.waitExit(0);
    }

    // The stay-awake item's check mark and the checked duration, as the menu shows them:
    // "[x] 30" for a 30-minute run, "[x] 0" for an indefinite one, "[ ]" when off. The
    // menu is closed again.
    std::string menuState() {
        SetCursorPos(W / 2, H / 2); // the menu opens there, clear of the pointer's highlight
        PostMessageW(window, tray::wmTrayIcon, 1, WM_RBUTTONUP);
        HWND root = nullptr;
        std::vector<bool> rootMarks, durationMarks;
        EXPECT_TRUE(e2e::waitUntil(
            [&] { return (root = visibleMenu()) && (rootMarks = checkMarks(root)).size() == rootItems; },
            10000))
            << rootMarks.size() << " items seen";
        // Down to "Stay awake for" (separators are skipped), then into it.
        for (WPARAM vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) PostMessageW(root, WM_KEYDOWN, vk, 0);
        HWND durations = nullptr;
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                for (HWND m : visibleMenus())
                    if (m != root && (durationMarks = checkMarks(m)).size() == std::size(tray::awakeChoices))
                        return (durations = m) != nullptr;
                return false;
            },
            10000))
            << "no duration submenu";
        // As the shell would: the owner's default answer ends the menu's loop.
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 5000, &unused);
        EXPECT_TRUE(e2e::waitUntil([] { return visibleMenus().empty(); }, 5000)) << "the menu stays";
        std::string state = rootMarks.size() > rootAwakeItem && rootMarks[rootAwakeItem] ? "[x]" : "[ ]";
        for (size_t i = 0; i < durationMarks.size(); ++i)
            if (durationMarks[i]) state.append(" ").append(std::to_string(tray::awakeChoices[i]));
        return state;
    }
    std::string settingsFile() const { return e2e::readFile(dataFile(L"settings.json")).value_or(""); }
    bool settingsAre(const store::traySettingsRecord& expected) const {
        return e2e::waitUntil([&] { return settingsFile() == store::settingsJson(expected); }, 5000);
    }
    std::string onLine(int64_t minutes) const { return tray::awakeOnLogLine(minutes, korean); }
};

TEST_F(CommandLine, AwakeOrdersDoWhatTheMenuDoes) {
    savePassword();
    startQuiet(", \"awakeMinutes\": 15");
    store::traySettingsRecord expected;
    expected.IdleMinutes = 0;
    expected.ShownWelcome = true;
    expected.AwakeMinutes = 15;

    ASSERT_EQ(command(L"awake 30"), 0u);
    expected.AwakeMinutes = 30;
    EXPECT_TRUE(settingsAre(expected)) << settingsFile();
    EXPECT_EQ(logCount(onLine(30)), 1u) << log();
    EXPECT_EQ(menuState(), "[x] 30");

    ASSERT_EQ(command(L"/AWAKE On"), 0u);
    expected.AwakeMinutes = 0; // as the "Indefinitely" item
    EXPECT_TRUE(settingsAre(expected)) << settingsFile();
    EXPECT_EQ(logCount(onLine(0)), 1u) << log();
    EXPECT_EQ(menuState(), "[x] 0");

    ASSERT_EQ(command(L"awake off"), 0u);
    EXPECT_EQ(logCount(std::string(tray::awakeOffLogLine)), 1u) << log();
    EXPECT_EQ(menuState(), "[ ]");
    // Off stays off: not a toggle.
    ASSERT_EQ(command(L"awake off"), 0u);
    EXPECT_EQ(menuState(), "[ ]");
    EXPECT_EQ(logCount(std::string(tray::awakeOffLogLine)), 1u) << log();

    // A day is longer than any duration the menu's ids can carry.
    ASSERT_EQ(command(L"awake 1440"), 0u);
    expected.AwakeMinutes = 1440;
    EXPECT_TRUE(settingsAre(expected)) << settingsFile();
    EXPECT_EQ(logCount(onLine(1440)), 1u) << log();
    EXPECT_EQ(menuState(), "[x]") << "no duration of the menu is a day";
    // Ctrl+Alt+K now stops it and starts the remembered day again, as after the menu's choice.
    pressCombo('K');
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(std::string(tray::awakeOffLogLine)) == 2; }, 5000));
    pressCombo('K');
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(onLine(1440)) == 2; }, 5000)) << log();
    EXPECT_TRUE(tray.running());
}

// `awake until HH:MM`: on until the clock next shows the time, shown like a duration but
// checking none of the menu's, remembered nowhere, and off at the first slow tick after it.
TEST_F(CommandLine, AwakeUntilAClockTime) {
    savePassword();
    startQuiet();
    const std::string settings = settingsFile();
    for (const wchar_t* args : {L"awake until 24:00", L"awake until 7:5", L"awake until", L"awake until 07:30 now",
                                L"awake until 0730", L"awake until 7pm"})
        EXPECT_EQ(command(args), 2u) << win::fromUtf16(args);
    EXPECT_EQ(logCount("깨어 있기 켜짐"), 0u) << log();

    // The next minute, asked for well before it comes.
    SYSTEMTIME now{};
    ASSERT_TRUE(e2e::waitUntil([&] { return GetLocalTime(&now), now.wSecond < 45; }, 20000));
    const int minute = (now.wHour * 60 + now.wMinute + 1) % (24 * 60);
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", minute / 60, minute % 60);
    const ULONGLONG t0 = GetTickCount64(), toTheMinute = (60 - now.wSecond) * 1000ull - now.wMilliseconds;
    ASSERT_EQ(command(L"awake until " + win::u16(hhmm).value()), 0u);
    const std::string on = "깨어 있기 켜짐 " + (korean ? std::string(hhmm) + "까지" : "Until " + std::string(hhmm));
    EXPECT_EQ(logCount(on), 1u) << log();
    EXPECT_EQ(menuState(), "[x]") << "a clock time is no duration of the menu";
    EXPECT_EQ(settingsFile(), settings);

    ASSERT_TRUE(e2e::waitUntil([&] { return logCount(std::string(tray::awakeOffLogLine)) == 1; }, 80000)) << log();
    const ULONGLONG took = GetTickCount64() - t0;
    EXPECT_GE(took + 250, toTheMinute) << "ended before the clock showed " << hhmm;
    EXPECT_LE(took, toTheMinute + 7000) << "ended long after the clock showed " << hhmm;
    EXPECT_EQ(menuState(), "[ ]");
}

// `awake while <pid>`: on until that process ends, then off as a run that ran out. A process
// that is not there changes nothing; a duration chosen meanwhile ends the wait.
TEST_F(CommandLine, AwakeWhileAProgramRuns) {
    savePassword();
    startQuiet();
    // A program of its own name, as a build would be: a copy of tesmarin in its set-up dialog.
    const std::wstring build = appData.file(L"build.exe");
    ASSERT_TRUE(CopyFileW(e2e::tesmarinExe().c_str(), build.c_str(), FALSE));
    const auto startBuild = [&] {
        e2e::Process p = e2e::start(build, L"/c", {{L"APPDATA", appData.path}});
        EXPECT_TRUE(e2e::waitInputIdle(p, 15000));
        return p;
    };
    const std::string off(tray::awakeOffLogLine);

    e2e::Process first = startBuild();
    ASSERT_EQ(command(L"awake while " + std::to_wstring(first.pid)), 0u);
    const std::string on =
        "깨어 있기 켜짐 " + std::string(korean ? "build.exe 끝날 때까지" : "Until build.exe ends");
    EXPECT_EQ(logCount(on), 1u) << log();
    EXPECT_EQ(menuState(), "[x]");
    // Ended but still held here, so that its id stays its own.
    TerminateProcess(first.process, 1);
    ASSERT_EQ(WaitForSingleObject(first.process, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(e2e::waitUntil([&] { return logCount(off) == 1; }, 7000)) << log();
    EXPECT_EQ(menuState(), "[ ]");

    const std::string settings = settingsFile(), before = log();
    EXPECT_EQ(command(L"awake while " + std::to_wstring(first.pid)), 2u) << "a process that has ended";
    EXPECT_EQ(command(L"awake while 4294967292"), 2u) << "an id no process has";
    EXPECT_EQ(log(), before);
    EXPECT_EQ(settingsFile(), settings);
    EXPECT_EQ(menuState(), "[ ]");

    e2e::Process second = startBuild();
    ASSERT_EQ(command(L"awake while " + std::to_wstring(second.pid)), 0u);
    EXPECT_EQ(logCount(on), 2u) << log();
    ASSERT_EQ(command(L"awake 30"), 0u);
    second.kill();
    ASSERT_TRUE(waitTrayTicks(1)) << "the tray's tick never ran"; // the program's end is no longer looked for
    EXPECT_EQ(logCount(off), 1u) << log();
    EXPECT_EQ(menuState(), "[x] 30");
}

TEST_F(CommandLine, MalformedOrdersChangeNothing) {
    savePassword();
    startQuiet();
    const std::string settings = settingsFile(), before = log();
    const wchar_t* argLines[] = {L"awake",        L"awake 0",     L"awake 1441", L"awake -5",
                                 L"awake +30",    L"awake 1.5",   L"awake maybe", L"awake on now",
                                 L"awake \"\"",   L"awake 30min", L"awake \"30 \"", L"awake 99999999999999999999"};
    for (const wchar_t* args : argLines)
        EXPECT_EQ(command(args), 2u) << win::fromUtf16(args);
    EXPECT_EQ(settingsFile(), settings);
    EXPECT_EQ(log(), before);
    EXPECT_EQ(menuState(), "[ ]");
    EXPECT_TRUE(tray.running());
}

// Data another program sends the tray's window: refused unless it is an order in its exact
// form, however large; the tray keeps answering.
TEST_F(CommandLine, ForeignAndOversizedDataIsRefused) {
    savePassword();
    startQuiet();
    const std::string settings = settingsFile(), before = log();
    const auto send = [&](uintptr_t tag, const std::string& bytes) {
        COPYDATASTRUCT data{tag, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        DWORD_PTR answer = 0xBAD;
        const bool answered = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                                  SMTO_ABORTIFHUNG, 10000, &answer) != 0;
        EXPECT_TRUE(answered) << "the tray did not answer";
        return answered ? answer : DWORD_PTR(0xBAD);
    };
    EXPECT_EQ(send(tray::remoteTag + 1, "awake 30"), DWORD_PTR(FALSE)) << "another tag";
    EXPECT_EQ(send(0, "awake 30"), DWORD_PTR(FALSE));
    EXPECT_EQ(send(tray::remoteTag, ""), DWORD_PTR(FALSE));
    EXPECT_EQ(send(tray::remoteTag, std::string("awake 30\0", 9)), DWORD_PTR(FALSE));
    EXPECT_EQ(send(tray::remoteTag, "awake 2000"), DWORD_PTR(FALSE));
    for (size_t size : {tray::remoteMaxBytes + 1, size_t(4) << 10, size_t(60) << 10, size_t(1) << 20}) {
        std::string bytes(size, ' ');
        bytes.replace(0, 8, "awake on");
        EXPECT_EQ(send(tray::remoteTag, bytes), DWORD_PTR(FALSE)) << size;
    }
    EXPECT_EQ(settingsFile(), settings);
    EXPECT_EQ(log(), before);

    EXPECT_EQ(send(tray::remoteTag, "awake 30"), DWORD_PTR(TRUE));
    EXPECT_EQ(logCount(onLine(30)), 1u) << log();
    EXPECT_TRUE(tray.running());
}

// No tray: the order ends with 3 and starts none; a malformed one is still 2.
TEST_F(CommandLine, WithoutATrayNothingStarts) {
    savePassword();
    ASSERT_EQ(FindWindowW(L"TesmarinTray", nullptr), nullptr) << "a tray from elsewhere runs";
    EXPECT_EQ(command(L"awake on"), 3u);
    EXPECT_EQ(command(L"awake 30"), 3u);
    EXPECT_EQ(command(L"awake sometimes"), 2u);
    EXPECT_EQ(FindWindowW(L"TesmarinTray", nullptr), nullptr);
    EXPECT_FALSE(e2e::readFile(dataFile(L"settings.json")).has_value());
    EXPECT_FALSE(e2e::readFile(dataFile(L"tesmarin.log")).has_value());
}

} // namespace
