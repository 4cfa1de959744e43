// The tray menu as a user meets it: a right click on the icon, items chosen with the
// keyboard, and what each choice leaves in the settings file, the registry, the mail
// program and the process list.
#include "store/settings.h"
#include "tray_fixture.h"

namespace {

// Positions among the menu's items, separators not counted.
constexpr int rootAwayMenu = 3, rootSettingsMenu = 5, rootReport = 6, rootWebsite = 7;
constexpr int settingsKeepDisplay = 0, settingsLockDisplayOff = 1, settingsLockOnNotification = 2,
              settingsStartup = 5, settingsChangePassword = 6, settingsLockMessage = 7;
constexpr int awayThreeMinutes = 2, awayPresentations = 7;
// Items of the submenus, separators not counted.
constexpr size_t rootItems = 9, settingsItems = 8, awayItems = 8;

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> runValue() {
    wchar_t data[1024]{};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, L"tesmarin", RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Points a URL scheme's open command at the recorder for the life of the object, and puts
// the old command back.
struct SchemeRecorder {
    std::wstring key;
    std::optional<std::wstring> old;
    SchemeRecorder(const wchar_t* scheme, const std::wstring& recorder)
        : key(std::wstring(scheme) + L"\\shell\\open\\command") {
        wchar_t data[1024]{};
        DWORD size = sizeof data;
        if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &size) ==
            ERROR_SUCCESS)
            old = data;
        set(L"\"" + recorder + L"\" %1");
    }
    ~SchemeRecorder() {
        if (old)
            set(*old);
        else
            RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    }
    void set(const std::wstring& command) const {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    }
};

struct TrayMenuChoices : Tray {
    ~TrayMenuChoices() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"tesmarin"); }

    // Opens the menu and picks the item at these positions, a submenu at each step but the last.
    void choose(std::initializer_list<int> path) {
        openMenu();
        // Posted to the menu, which reads its thread's keys: typed keys go to the window under
        // the pointer, which on Wine's tray can be the tray's own window rather than the menu.
        HWND menu = visibleMenu();
        const auto key = [&](WPARAM vk) { PostMessageW(menu, WM_KEYDOWN, vk, 0); };
        bool first = true;
        for (int position : path) {
            if (!first) key(VK_RIGHT); // opens the submenu on its first item
            for (int i = 0; i < position + (first ? 1 : 0); ++i) key(VK_DOWN);
            first = false;
        }
        key(VK_RETURN);
        ASSERT_TRUE(e2e::waitUntil([] { return visibleMenu() == nullptr; }, 5000)) << "the menu stays";
    }
    std::string settingsFile() const { return e2e::readFile(dataFile(L"settings.json")).value_or(""); }
    bool settingsAre(const store::traySettingsRecord& expected) const {
        return e2e::waitUntil([&] { return settingsFile() == store::settingsJson(expected); }, 5000);
    }
    // The check marks of the submenu at this position of the root menu, as the screen shows
    // them; the menu is closed again.
    std::vector<bool> submenuMarks(int position, size_t items) {
        SetCursorPos(W / 2, H / 2); // the menu opens there, clear of the pointer's highlight
        PostMessageW(window, WM_APP + 1, 1, WM_RBUTTONUP);
        HWND root = nullptr;
        EXPECT_TRUE(e2e::waitUntil(
            [&] { return (root = visibleMenu()) && checkMarks(root).size() == rootItems; }, 10000));
        for (int i = 0; i <= position; ++i) PostMessageW(root, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(root, WM_KEYDOWN, VK_RIGHT, 0);
        std::vector<bool> marks;
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                for (HWND m : visibleMenus())
                    if (m != root && (marks = checkMarks(m)).size() == items) return true;
                return false;
            },
            10000))
            << marks.size() << " items seen";
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 5000, &unused);
        EXPECT_TRUE(e2e::waitUntil([] { return visibleMenus().empty(); }, 5000)) << "the menu stays";
        return marks;
    }
};

TEST_F(TrayMenuChoices, SettingsAreSavedAtOnceInTheirExactForm) {
    savePassword();
    startQuiet();
    store::traySettingsRecord expected;
    expected.IdleMinutes = 3;
    expected.ShownWelcome = true;
    choose({rootAwayMenu, awayThreeMinutes});
    EXPECT_TRUE(e2e::waitUntil([&] { return settingsFile() == store::settingsJson(expected); }, 5000))
        << settingsFile();

    expected.AwakeDisplay = false;
    choose({rootSettingsMenu, settingsKeepDisplay});
    EXPECT_TRUE(e2e::waitUntil([&] { return settingsFile() == store::settingsJson(expected); }, 5000))
        << settingsFile();
}

// "Let the screen turn off while locked", "Lock Windows when a notification shows" and "Don't
// lock during presentations": each choice flips its setting, saves it at once and shows its
// mark; the next round takes them back.
TEST_F(TrayMenuChoices, LockChoicesAreSavedAndShowTheirMarks) {
    savePassword();
    startQuiet();
    store::traySettingsRecord expected;
    expected.IdleMinutes = 0;
    expected.ShownWelcome = true;
    for (const bool on : {true, false}) {
        choose({rootSettingsMenu, settingsLockDisplayOff});
        expected.LockDisplayOff = on;
        EXPECT_TRUE(settingsAre(expected)) << settingsFile();
        choose({rootSettingsMenu, settingsLockOnNotification});
        expected.LockOnNotification = on;
        EXPECT_TRUE(settingsAre(expected)) << settingsFile();
        choose({rootAwayMenu, awayPresentations});
        expected.WaitPresenting = on;
        EXPECT_TRUE(settingsAre(expected)) << settingsFile();

        const std::vector<bool> settings = submenuMarks(rootSettingsMenu, settingsItems);
        ASSERT_EQ(settings.size(), settingsItems);
        EXPECT_TRUE(settings[settingsKeepDisplay]);
        EXPECT_EQ(settings[settingsLockDisplayOff], on);
        EXPECT_EQ(settings[settingsLockOnNotification], on);
        const std::vector<bool> away = submenuMarks(rootAwayMenu, awayItems);
        ASSERT_EQ(away.size(), awayItems);
        EXPECT_TRUE(away[0]) << "Off";
        EXPECT_EQ(away[awayPresentations], on);
    }
}

TEST_F(TrayMenuChoices, StartWithWindowsAddsTheRunValueAndTheNextChoiceRemovesIt) {
    savePassword();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"tesmarin");
    startQuiet();
    choose({rootSettingsMenu, settingsStartup});
    ASSERT_TRUE(e2e::waitUntil([] { return runValue().has_value(); }, 10000)) << "no Run value";
    EXPECT_EQ(_wcsicmp(runValue()->c_str(), (L"\"" + e2e::tesmarinExe() + L"\" tray").c_str()), 0)
        << win::fromUtf16(*runValue());

    choose({rootSettingsMenu, settingsStartup});
    EXPECT_TRUE(e2e::waitUntil([] { return !runValue().has_value(); }, 10000)) << "the Run value stays";
}

TEST_F(TrayMenuChoices, ReportAndWebsiteOpenTheirUrlsAndTheTrayKeepsAnswering) {
    if (!e2e::underWine())
        GTEST_SKIP() << "Windows opens mailto: and https: with the user's chosen apps (UserChoice), "
                        "which a test cannot point at its recorder";
    savePassword();
    writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true, \"hotCorner\": 2}");
    const std::wstring recorder = e2e::binDir() + L"\\url_recorder.exe", urls = appData.file(L"urls.txt");
    SchemeRecorder mailto(L"mailto", recorder), https(L"https", recorder);
    tray = e2e::startTesmarin(L"tray", appData.path, {{L"TESMARIN_URL_LOG", urls}});
    ASSERT_TRUE(e2e::waitUntil([&] { return (window = trayWindowOf(tray.pid)) != nullptr; }, 15000));
    ASSERT_TRUE(e2e::waitInputIdle(tray, 15000));

    choose({rootReport});
    // The recorder creates the file before it writes its line.
    ASSERT_TRUE(e2e::waitUntil([&] { return count(e2e::readFile(urls).value_or(""), "\n") == 1; }, 15000))
        << "no mail opened";
    const std::string mail = *e2e::readFile(urls);
    EXPECT_NE(mail.find("mailto:"), std::string::npos) << mail;
    EXPECT_NE(mail.find("?body="), std::string::npos) << mail;
    EXPECT_NE(mail.find("&subject=%5Btesmarin%20%EB%AC%B8%EC%9D%98%5D%20"), std::string::npos) << mail;
    EXPECT_NE(mail.find("idle%3D0%20awake%3Dfalse%20corner%3D2"), std::string::npos) << mail;
    // The report's own log entry is the tail's last line.
    EXPECT_NE(mail.find("%EB%AC%B8%EC%A0%9C%20%EC%95%8C%EB%A6%AC%EA%B8%B0%20%EC%97%B4%EB%A6%BC%0A&subject="),
              std::string::npos)
        << mail;
    EXPECT_EQ(mail.find('+'), std::string::npos) << mail;
    EXPECT_EQ(logCount("문제 알리기 열림"), 1u);

    choose({rootWebsite});
    EXPECT_TRUE(e2e::waitUntil([&] { return count(e2e::readFile(urls).value_or(""), "\n") == 2; }, 15000))
        << "the website did not open";
    EXPECT_NE(e2e::readFile(urls).value_or("").find("https://"), std::string::npos);
}

TEST_F(TrayMenuChoices, ChangePasswordOpensTheSetUpDialogInAProcessOfItsOwn) {
    savePassword();
    startQuiet();
    choose({rootSettingsMenu, settingsChangePassword});
    HWND dialog = nullptr;
    DWORD owner = 0;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            for (DWORD child : childrenOf(tray.pid))
                if ((dialog = e2e::waitWindow(owner = child, L"TesmarinConfig", 0)) != nullptr) return true;
            return false;
        },
        15000));
    EXPECT_EQ(e2e::waitWindow(tray.pid, L"TesmarinConfig", 0), nullptr) << "the dialog runs in the tray";
    // Closed unsaved, the child ends by itself before the tray is ended.
    const HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, owner);
    ASSERT_NE(child, nullptr);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "the dialog's process still runs";
    CloseHandle(child);
}

// The lock screen message's dialog, opened from the menu in the tray's own process: what is
// typed is saved (Korean and English), the field takes no 121st character, Cancel changes
// nothing, and OK with the field empty removes the message.
HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

TEST_F(TrayMenuChoices, TheLockScreenMessageDialogSavesRefusesCancelsAndRemoves) {
    savePassword();
    startQuiet();
    HWND dialog = nullptr, field = nullptr;
    const auto open = [&] {
        choose({rootSettingsMenu, settingsLockMessage});
        dialog = e2e::waitWindow(tray.pid, L"TesmarinMessage", 15000);
        ASSERT_NE(dialog, nullptr) << "no dialog in the tray's process";
        field = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
        ASSERT_NE(field, nullptr);
        RECT r{};
        GetWindowRect(field, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2); // keys go where the pointer is
        ASSERT_TRUE(e2e::waitUntil([&] { return focusOf(dialog) == field; }, 5000)) << "the field has no focus";
    };
    const auto closed = [&] { return e2e::waitUntil([&] { return !IsWindow(dialog); }, 5000); };
    const auto fieldText = [&] { // WM_GETTEXT: GetWindowText does not ask another process's control
        wchar_t text[512]{};
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(field, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &unused);
        return std::wstring(text);
    };
    const std::wstring nine = L"{\n  \"idleMinutes\": 0,\n  \"awakeMinutes\": 0,\n  \"awakeDisplay\": true,\n"
                              L"  \"stopLowBattery\": false,\n  \"hotCorner\": 0,\n  \"shownWelcome\": true,\n"
                              L"  \"windowsStyle\": false";

    open();
    e2e::typeText(L"곧 돌아와요 · Back at 3 pm");
    const bool typed = e2e::waitUntil([&] { return fieldText() == L"곧 돌아와요 · Back at 3 pm"; }, 5000);
    e2e::screenshot(L"lock-message-dialog.bmp", {0, 0, W, H});
    ASSERT_TRUE(typed) << win::fromUtf16(fieldText());
    e2e::pressKey(VK_RETURN);
    ASSERT_TRUE(closed()) << "OK did not close the dialog";
    const std::string saved = settingsFile();
    EXPECT_EQ(saved, win::fromUtf16(nine) + ",\n  \"lockMessage\": \"곧 돌아와요 · Back at 3 pm\"\n}");

    // Opened again, it shows the message, all of it selected: typing replaces it.
    open();
    EXPECT_EQ(fieldText(), L"곧 돌아와요 · Back at 3 pm");
    e2e::typeText(std::wstring(121, L'x'));
    // Tab after the characters: once the focus has moved on, each of them was handled.
    e2e::pressKey(VK_TAB);
    EXPECT_TRUE(e2e::waitUntil([&] { return focusOf(dialog) != field; }, 5000)) << "Tab did not move";
    EXPECT_EQ(fieldText(), std::wstring(120, L'x')) << "a 121st character was taken";
    e2e::pressKey(VK_ESCAPE);
    ASSERT_TRUE(closed()) << "Cancel did not close the dialog";
    EXPECT_EQ(settingsFile(), saved) << "Cancel changed the settings";

    open();
    e2e::pressKey(VK_DELETE);
    ASSERT_TRUE(e2e::waitUntil([&] { return fieldText().empty(); }, 5000));
    e2e::pressKey(VK_RETURN);
    ASSERT_TRUE(closed());
    EXPECT_TRUE(e2e::waitUntil([&] { return settingsFile() == win::fromUtf16(nine) + "\n}"; }, 5000))
        << settingsFile();
}

TEST_F(TrayMenuChoices, QuitRemovesTheIconAndEndsTheTrayWhileTheLockStaysUp) {
    savePassword();
    startQuiet();
    pressCombo('L');
    const DWORD lock = waitLocks(1, 15000);
    ASSERT_NE(lock, 0u);
    e2e::Process lockExit; // opened here, not started
    lockExit.process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, lock);
    lockExit.pid = lock;
    ASSERT_NE(lockExit.process, nullptr);
    // The lock covers the icon, so the menu comes from the icon's message; Up from no
    // selection is the last item, Quit.
    PostMessageW(window, WM_APP + 1, 1, WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(e2e::waitUntil([&] { return (menu = visibleMenu()) != nullptr; }, 10000)) << "no menu";
    // Keys typed while the lock is up never reach another window, so they go to the menu's
    // queue directly.
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(tray.waitExit(10000), std::optional<DWORD>(0)) << "the tray still runs";
    EXPECT_FALSE(trayIconShown());
    // The menu took the focus; a click gives it back to the lock, as a user would. The
    // lock ends with code 0 only through its password: it did not go with the tray.
    e2e::clickAt(W / 2, H / 2);
    unlock(lock);
    EXPECT_EQ(lockExit.waitExit(10000), std::optional<DWORD>(0)) << "the lock screen went with the tray";
}

} // namespace
