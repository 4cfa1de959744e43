// Policies an administrator sets, as the running tray meets them: set with reg.exe in the
// machine's and the user's keys, seen through the keys' watch or Group Policy's broadcast, and
// shown in the menu (greyed), in the `awake` command's exit codes, the stay-awake cap and the log.
// And the machine-wide install's "Start with Windows", which the menu shows the same way.
#include <ctime>
#include <string>
#include <vector>
#include "policy_keys.h"
#include "tray/awake.h"
#include "tray/host.h"
#include "tray_fixture.h"

namespace {

using e2e::setPolicy;

constexpr wchar_t HKLM[] = L"HKLM", HKCU[] = L"HKCU";

struct TrayPolicy : Tray {
    e2e::PolicyScope scope;
    std::wstring menuFile = appData.file(L"menu.txt");

    // `tesmarin awake ...` run to its end: its exit code.
    std::optional<DWORD> order(const std::wstring& args) {
        e2e::Process p = e2e::startTesmarin(args, appData.path);
        return p.process ? p.waitExit(30000) : std::nullopt;
    }
    bool logged(const std::string& entry, size_t times = 1, DWORD timeoutMs = 10000) const {
        return e2e::waitUntil([&] { return logCount(entry) == times; }, timeoutMs);
    }
    // The items of the menu as the test copy built them, a line each ("flags text"), after a
    // right click; the menu is closed again.
    std::vector<std::string> menuItems() {
        DeleteFileW(menuFile.c_str());
        SetCursorPos(W / 2, H / 2);
        PostMessageW(window, tray::wmTrayIcon, 1, WM_RBUTTONUP);
        EXPECT_TRUE(e2e::waitUntil([] { return visibleMenu() != nullptr; }, 10000)) << "no menu";
        const std::string text = e2e::readFile(menuFile).value_or("");
        DWORD_PTR unused = 0;
        SendMessageTimeoutW(window, WM_CANCELMODE, 0, 0, SMTO_ABORTIFHUNG, 5000, &unused);
        EXPECT_TRUE(e2e::waitUntil([] { return visibleMenus().empty(); }, 5000)) << "the menu stays";
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
    bool hasItem(const std::vector<std::string>& items, const std::string& flags, const char* english,
                 const char* korean_) const {
        const std::string item = flags + " " + (korean ? korean_ : english);
        return std::find(items.begin(), items.end(), item) != items.end();
    }
};

constexpr char policyPath[] = "\\SOFTWARE\\Policies\\Tesmarin\\";

// Every policy set, some in both keys: the menu shows the machine's where it is usable, greyed,
// and the user's where the machine's is of the wrong type or out of range; what was ignored or
// cut is logged once, and again only once it changes. The settings file is never written.
TEST_F(TrayPolicy, TheMenuShowsWhatPoliciesSetGreyedAndTheLogWhatWasIgnored) {
    savePassword();
    ASSERT_TRUE(setPolicy(HKLM, L"LockWhenIdleMinutes", 45));
    ASSERT_TRUE(setPolicy(HKCU, L"LockWhenIdleMinutes", 10));
    ASSERT_TRUE(setPolicy(HKCU, L"AllowStayAwake", 0));
    ASSERT_TRUE(setPolicy(HKLM, L"StayAwakeMaxMinutes", L"30")); // a string: ignored
    ASSERT_TRUE(setPolicy(HKCU, L"StayAwakeMaxMinutes", 90));
    ASSERT_TRUE(setPolicy(HKLM, L"HandOverAfterMinutes", 5000)); // out of range: ignored
    ASSERT_TRUE(setPolicy(HKCU, L"HandOverAfterMinutes", 30));
    ASSERT_TRUE(setPolicy(HKLM, L"LockWindowsOnNotification", 1));
    ASSERT_TRUE(setPolicy(HKCU, L"LockWindowsOnNotification", 0));
    ASSERT_TRUE(setPolicy(HKCU, L"LockMessage", std::wstring(200, L'm') + L"cut"));
    writeSettings(R"({"idleMinutes": 5, "shownWelcome": true})");
    const std::string settings = e2e::readFile(dataFile(L"settings.json")).value_or("");
    start(e2e::binDir() + L"\\tesmarin_seam_menu.exe", {{L"TESMARIN_SEAM_MENU", menuFile}});

    const std::vector<std::string> items = menuItems();
    std::string all;
    for (const std::string& i : items) all += i + "\n";
    EXPECT_TRUE(hasItem(items, "1", "Stay awake: off (set by your organisation)", "깨어 있기: 꺼짐 (조직에서 설정함)")) << all;
    EXPECT_TRUE(hasItem(items, "11", "Stay awake for", "얼마나 깨어 있을까요")) << all;
    EXPECT_TRUE(hasItem(items, "1", "At most 90 min (set by your organisation)", "최대 90분 (조직에서 설정함)")) << all;
    EXPECT_TRUE(hasItem(items, "9", "After 45 min idle (set by your organisation)", "45분 동안 입력 없으면 (조직에서 설정함)"))
        << all;
    EXPECT_TRUE(hasItem(items, "9", "Lock Windows when a notification shows (set by your organisation)",
                        "알림이 보이면 Windows 잠금 (조직에서 설정함)"))
        << all;
    EXPECT_TRUE(hasItem(items, "1", "Lock Windows after 30 min of fake lock (set by your organisation)",
                        "잠긴 척 30분 지나면 Windows 잠금 (조직에서 설정함)"))
        << all;
    EXPECT_EQ(all.find(korean ? "5분 동안 입력 없으면\n" : "After 5 min idle\n"), std::string::npos) << "the idle choices stay";
    EXPECT_TRUE(hasItem(items, "1", "Lock screen message… (set by your organisation)", "잠금 화면 메시지… (조직에서 설정함)"))
        << all;

    const std::string applied = "정책 적용: LockWhenIdleMinutes=45 AllowStayAwake=0 StayAwakeMaxMinutes=90 "
                                "HandOverAfterMinutes=30 LockWindowsOnNotification=1 LockMessage=\"" +
                                std::string(200, 'm') + "\"";
    const std::string wrongType = std::string("정책 무시됨, REG_DWORD가 아님: HKLM") + policyPath + "StayAwakeMaxMinutes",
                      outOfRange = std::string("정책 무시됨, 범위(1–1440) 밖의 값 5000: HKLM") + policyPath + "HandOverAfterMinutes",
                      cut = std::string("정책 잘림, 200자까지: HKCU") + policyPath + "LockMessage";
    for (const std::string& entry : {applied, wrongType, outOfRange, cut}) EXPECT_EQ(logCount(entry), 1u) << entry << "\n" << log();

    // Read again with nothing changed: nothing written again. A changed problem is.
    e2e::broadcastPolicy();
    ASSERT_TRUE(setPolicy(HKLM, L"HandOverAfterMinutes", 6000));
    EXPECT_TRUE(logged(std::string("정책 무시됨, 범위(1–1440) 밖의 값 6000: HKLM") + policyPath + "HandOverAfterMinutes")) << log();
    for (const std::string& entry : {applied, wrongType, outOfRange, cut}) EXPECT_EQ(logCount(entry), 1u) << entry << "\n" << log();
    EXPECT_EQ(e2e::readFile(dataFile(L"settings.json")).value_or(""), settings);
}

// Stay awake not offered: a run on ends as the value appears (no broadcast: the key's watch),
// every order but off is refused with 4 and changes nothing, Ctrl+Alt+K starts nothing. The
// machine's 1 then offers it again; a longest run cuts what is longer with 5, and ends it then.
TEST_F(TrayPolicy, StayAwakeRefusedOrCutShortWithItsOwnExitCodes) {
    savePassword();
    startQuiet(", \"awakeMinutes\": 15");
    const std::string off(tray::awakeOffLogLine);
    ASSERT_EQ(order(L"awake on"), 0u);

    ASSERT_TRUE(setPolicy(HKCU, L"AllowStayAwake", 0));
    EXPECT_TRUE(logged(off)) << "the run was not ended: " << log();
    const std::string settings = e2e::readFile(dataFile(L"settings.json")).value_or("");
    for (const std::wstring& args : std::vector<std::wstring>{L"awake on", L"awake 30", L"awake until 23:59",
                                                              L"awake while " + std::to_wstring(GetCurrentProcessId())})
        EXPECT_EQ(order(args), 4u) << win::fromUtf16(args);
    EXPECT_EQ(order(L"awake off"), 0u);
    EXPECT_EQ(order(L"awake sometimes"), 2u) << "malformed is still malformed";
    pressCombo('K');
    ASSERT_TRUE(waitTrayTicks(1));
    EXPECT_EQ(logCount("깨어 있기 켜짐"), 1u) << log();
    EXPECT_EQ(logCount(off), 1u) << log();
    EXPECT_EQ(e2e::readFile(dataFile(L"settings.json")).value_or(""), settings) << "a refused order saved its duration";

    ASSERT_TRUE(setPolicy(HKLM, L"AllowStayAwake", 1));
    ASSERT_TRUE(setPolicy(HKLM, L"StayAwakeMaxMinutes", 1));
    ASSERT_TRUE(logged("정책 적용: AllowStayAwake=1 StayAwakeMaxMinutes=1")) << log();
    EXPECT_EQ(order(L"awake 1"), 0u) << "as long as allowed: not cut";
    const ULONGLONG t0 = GetTickCount64();
    EXPECT_EQ(order(L"awake on"), 5u);
    const std::string cutOn = "깨어 있기 켜짐 " + std::string(korean ? "계속 · 최대 1분" : "Indefinitely · at most 1 min");
    EXPECT_EQ(logCount(cutOn), 1u) << log();
    ASSERT_TRUE(logged(off, 2, 75000)) << log();
    const double seconds = double(GetTickCount64() - t0) / 1000.0;
    EXPECT_GE(seconds, 59.5);
    EXPECT_LE(seconds, 67.0) << "the cut run ends at the first slow tick past its minute";
}

// The copy whose keys are not watched: a value set changes nothing until Group Policy's
// broadcast, which applies it without a restart.
TEST_F(TrayPolicy, GroupPolicysBroadcastAppliesAChangeWithoutTheKeyWatch) {
    savePassword();
    writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true}");
    start(e2e::binDir() + L"\\tesmarin_seam_nowatch.exe");
    ASSERT_TRUE(setPolicy(HKCU, L"AllowStayAwake", 0));
    ASSERT_TRUE(waitTrayTicks(1));
    EXPECT_EQ(order(L"awake on"), 0u) << "the copy watches no key";
    EXPECT_EQ(logCount("정책 적용"), 0u) << log();
    e2e::broadcastPolicy();
    EXPECT_TRUE(logged("정책 적용: AllowStayAwake=0")) << log();
    EXPECT_TRUE(logged(std::string(tray::awakeOffLogLine))) << "the run on was not ended: " << log();
    EXPECT_EQ(order(L"awake on"), 4u);
}

std::optional<std::wstring> runValue(HKEY hive) {
    wchar_t data[1024]{};
    DWORD size = sizeof data;
    if (RegGetValueW(hive, e2e::runKey, L"tesmarin", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}
bool setRunValue(HKEY hive, const std::wstring& command) {
    return RegSetKeyValueW(hive, e2e::runKey, L"tesmarin", REG_SZ, command.c_str(),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The machine-wide install's Run value starts tesmarin for every user: "Start with Windows" shows
// on and greyed, and a user's own value is neither written beside it nor taken away, even by a
// choice made in a menu shown before the machine's value came.
TEST_F(TrayPolicy, StartWithWindowsSetForAllUsersIsShownGreyedAndNeverWrittenTwice) {
    // The Korean run must not pass in English for want of the locale.
    if (GetEnvironmentVariableW(L"TESMARIN_EXPECT_KOREAN", nullptr, 0) > 0) {
        ASSERT_TRUE(korean) << "the Korean locale is missing";
    }
    savePassword();
    writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true}");
    struct UsersOwn {
        ~UsersOwn() { RegDeleteKeyValueW(HKEY_CURRENT_USER, e2e::runKey, L"tesmarin"); }
    } usersOwn;
    RegDeleteKeyValueW(HKEY_CURRENT_USER, e2e::runKey, L"tesmarin");
    const std::wstring machineCommand = L"\"C:\\Program Files\\tesmarin\\tesmarin.exe\" tray";
    ASSERT_TRUE(setRunValue(HKEY_LOCAL_MACHINE, machineCommand));
    start(e2e::binDir() + L"\\tesmarin_seam_menu.exe", {{L"TESMARIN_SEAM_MENU", menuFile}});
    const char *english = "Start with Windows (set for all users)", *korean_ = "Windows 시작 시 실행 (모든 사용자에게 설정됨)";
    std::vector<std::string> items = menuItems();
    std::string all;
    for (const std::string& i : items) all += i + "\n";
    EXPECT_TRUE(hasItem(items, "9", english, korean_)) << all;
    EXPECT_FALSE(runValue(HKEY_CURRENT_USER).has_value());

    const std::wstring own = L"\"C:\\Users\\Public\\tesmarin\\tesmarin.exe\" tray"; // a portable copy's
    ASSERT_TRUE(setRunValue(HKEY_CURRENT_USER, own));
    items = menuItems();
    EXPECT_TRUE(hasItem(items, "9", english, korean_));
    EXPECT_EQ(runValue(HKEY_CURRENT_USER), own);
    EXPECT_EQ(runValue(HKEY_LOCAL_MACHINE), machineCommand);

    // Chosen while unticked, from a menu shown before the machine's value came: nothing written.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, e2e::runKey, L"tesmarin");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, e2e::runKey, L"tesmarin");
    SetCursorPos(W / 2, H / 2);
    PostMessageW(window, tray::wmTrayIcon, 1, WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(e2e::waitUntil([&] { return (menu = visibleMenu()) != nullptr; }, 10000)) << "no menu";
    const auto key = [&](WPARAM vk, int times = 1) {
        for (int i = 0; i < times; ++i) PostMessageW(menu, WM_KEYDOWN, vk, 0);
    };
    key(VK_DOWN, 6); // Settings, the sixth item
    key(VK_RIGHT);   // its first item
    key(VK_DOWN, 5); // Start with Windows
    ASSERT_TRUE(setRunValue(HKEY_LOCAL_MACHINE, machineCommand));
    key(VK_RETURN);
    ASSERT_TRUE(e2e::waitUntil([] { return visibleMenus().empty(); }, 5000)) << "the menu stays";
    trayTicks(); // answered once the chosen command is done
    EXPECT_FALSE(runValue(HKEY_CURRENT_USER).has_value()) << "a value beside the machine's";
    EXPECT_TRUE(hasItem(menuItems(), "9", english, korean_));
}

} // namespace
