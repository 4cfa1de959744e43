#include "store_fixture.h"
#include "store/files.h"
#include "store/settings.h"
#include <cstring>
#include <thread>

using store::traySettingsRecord;

namespace {

const char* const defaultsFile = "{\n"
                                 "  \"idleMinutes\": 5,\n"
                                 "  \"awakeMinutes\": 0,\n"
                                 "  \"awakeDisplay\": true,\n"
                                 "  \"stopLowBattery\": false,\n"
                                 "  \"hotCorner\": 0,\n"
                                 "  \"shownWelcome\": false,\n"
                                 "  \"windowsStyle\": false\n"
                                 "}";

bool same(const traySettingsRecord& a, const traySettingsRecord& b) {
    return a.IdleMinutes == b.IdleMinutes && a.AwakeMinutes == b.AwakeMinutes &&
           a.AwakeDisplay == b.AwakeDisplay && a.StopLowBatt == b.StopLowBatt && a.HotCorner == b.HotCorner &&
           a.ShownWelcome == b.ShownWelcome && a.WinStyle == b.WinStyle &&
           a.LockDisplayOff == b.LockDisplayOff && a.WaitPresenting == b.WaitPresenting &&
           a.LockOnNotification == b.LockOnNotification && a.LockMessage == b.LockMessage;
}

TEST(SettingsFormat, DefaultsAndValuesOutsideTheMenu) {
    EXPECT_EQ(store::settingsJson(traySettingsRecord{}), defaultsFile);
    traySettingsRecord odd{-3, 7, false, true, 9, true, true};
    EXPECT_EQ(store::settingsJson(odd),
              "{\n  \"idleMinutes\": -3,\n  \"awakeMinutes\": 7,\n  \"awakeDisplay\": false,\n"
              "  \"stopLowBattery\": true,\n  \"hotCorner\": 9,\n  \"shownWelcome\": true,\n"
              "  \"windowsStyle\": true\n}");
}

// The later choices are lines of the file only while on, after the nine: a file with
// them off is the one earlier versions write, and either version reads the other's file.
TEST(SettingsFormat, LaterChoicesOnlyWhileOn) {
    traySettingsRecord r;
    r.LockDisplayOff = true;
    const std::string nine(defaultsFile, std::strlen(defaultsFile) - 2); // without "\n}"
    EXPECT_EQ(store::settingsJson(r), nine + ",\n  \"lockDisplayOff\": true\n}");
    r.WaitPresenting = true;
    EXPECT_EQ(store::settingsJson(r),
              nine + ",\n  \"lockDisplayOff\": true,\n  \"waitWhilePresenting\": true\n}");
    r.LockDisplayOff = false;
    EXPECT_EQ(store::settingsJson(r), nine + ",\n  \"waitWhilePresenting\": true\n}");
    r.LockOnNotification = true;
    EXPECT_EQ(store::settingsJson(r),
              nine + ",\n  \"waitWhilePresenting\": true,\n  \"lockOnNotification\": true\n}");
    r.WaitPresenting = false;
    EXPECT_EQ(store::settingsJson(r), nine + ",\n  \"lockOnNotification\": true\n}");

    for (const bool lockDisplayOff : {false, true})
        for (const bool waitPresenting : {false, true})
            for (const bool lockOnNotification : {false, true}) {
                traySettingsRecord written{-3, 7, false, true, 9, true, true}, read;
                written.LockDisplayOff = lockDisplayOff;
                written.WaitPresenting = waitPresenting;
                written.LockOnNotification = lockOnNotification;
                store::applySettingsJson(read, store::settingsJson(written));
                EXPECT_TRUE(same(read, written)) << store::settingsJson(written);
            }

    traySettingsRecord loaded;
    store::applySettingsJson(
        loaded, R"({"LOCKDISPLAYOFF": true, "waitWhilePresenting": 1, "lockOnNotification": "true"})");
    EXPECT_TRUE(loaded.LockDisplayOff);
    EXPECT_FALSE(loaded.WaitPresenting) << "a number is no boolean";
    EXPECT_FALSE(loaded.LockOnNotification) << "a string is no boolean";
    store::applySettingsJson(
        loaded, R"({"lockDisplayOff": null, "WaitWhilePresenting": true, "LOCKONNOTIFICATION": true})");
    EXPECT_TRUE(loaded.LockDisplayOff);
    EXPECT_TRUE(loaded.WaitPresenting);
    EXPECT_TRUE(loaded.LockOnNotification);
}

// The message is a line of the file only while there is one, and goes through its text rules
// on the way in: a hand-edited file may hold anything.
TEST(SettingsFormat, TheLockMessage) {
    const std::string nine(defaultsFile, std::strlen(defaultsFile) - 2);
    traySettingsRecord r;
    r.LockMessage = "Back at 3 pm \"\\\" 곧 돌아와요 \xF0\x9F\x98\x80";
    EXPECT_EQ(store::settingsJson(r),
              nine + ",\n  \"lockMessage\": \"Back at 3 pm \\\"\\\\\\\" 곧 돌아와요 \xF0\x9F\x98\x80\"\n}");
    traySettingsRecord read;
    EXPECT_FALSE(store::applySettingsJson(read, store::settingsJson(r)));
    EXPECT_EQ(read.LockMessage, r.LockMessage);

    const struct {
        std::string json;
        std::string message;
        bool cut;
    } cases[] = {
        {R"({"lockMessage": "  Build running,\r\ndon't\ttouch \u202Eevil\u202C "})", "Build running, don't touch evil", false},
        {R"({"LOCKMESSAGE": " \n\t "})", "", false},
        {R"({"lockMessage": 42})", "kept", false},
        {R"({"lockMessage": null})", "kept", false},
        {R"({"lockMessage": ")" + std::string(121, 'x') + "\"}", std::string(120, 'x'), true},
        // The 120th unit would be half of the emoji: it goes whole.
        {R"({"lockMessage": ")" + std::string(119, 'x') + "\\ud83d\\ude00\"}", std::string(119, 'x'), true},
        {R"({"lockMessage": ")" + std::string(118, 'x') + "\\ud83d\\ude00\"}",
         std::string(118, 'x') + "\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        traySettingsRecord s;
        s.LockMessage = "kept";
        EXPECT_EQ(store::applySettingsJson(s, c.json), c.cut) << c.json;
        EXPECT_EQ(s.LockMessage, c.message) << c.json;
    }
}

// A damaged or over-long message never costs the other settings.
TEST(SettingsFormat, ABadMessageKeepsTheOtherSettings) {
    const std::string others = R"("hotCorner": 3, "windowsStyle": true)";
    const struct {
        const char* what;
        std::string value;
        std::string message;
    } cases[] = {
        // Written in a legacy code page (EUC-KR's 안녕) instead of UTF-8: C8 B3 happens to be UTF-8.
        {"not UTF-8", "\"\xBE\xC8\xB3\xE7 hi\"", "\xEF\xBF\xBD\xC8\xB3\xEF\xBF\xBD hi"},
        {"far too long", "\"" + std::string(20000, 'y') + "\"", std::string(120, 'y')},
        {"an object", R"({"text": "x"})", ""},
    };
    for (const auto& c : cases) {
        traySettingsRecord s;
        store::applySettingsJson(s, "{" + others + R"(, "lockMessage": )" + c.value + "}");
        EXPECT_EQ(s.HotCorner, 3) << c.what;
        EXPECT_TRUE(s.WinStyle) << c.what;
        EXPECT_EQ(s.LockMessage, c.message) << c.what;
    }
}

TEST(SettingsFormat, LenientLoading) {
    auto with = [](auto change) {
        traySettingsRecord r;
        change(r);
        return r;
    };
    struct Case {
        const char* json;
        traySettingsRecord expected;
    } cases[] = {
        {R"({"idleMinutes": 10})", with([](auto& r) { r.IdleMinutes = 10; })},
        {R"({"IDLEMINUTES": 2, "HotCorner": 9, "WINDOWSSTYLE": true})", with([](auto& r) {
             r.IdleMinutes = 2;
             r.HotCorner = 9;
             r.WinStyle = true;
         })},
        {R"({"idleMinutes": 1, "IdleMinutes": 3})", with([](auto& r) { r.IdleMinutes = 3; })}, // later wins
        {R"({"other": 1, "stopLowBattery": true})", with([](auto& r) { r.StopLowBatt = true; })},
        {R"({"awakeMinutes": -120, "hotCorner": -1})", with([](auto& r) {
             r.AwakeMinutes = -120;
             r.HotCorner = -1;
         })},
        {R"({"idleMinutes": 9223372036854775807})", with([](auto& r) { r.IdleMinutes = INT64_MAX; })},
        {R"({"idleMinutes": -9223372036854775808})", with([](auto& r) { r.IdleMinutes = INT64_MIN; })},
        // Wrong types, fractions, numbers past 64 bits and null each leave their field alone.
        {R"({"idleMinutes": "10", "awakeDisplay": 0, "shownWelcome": "true", "hotCorner": true})", {}},
        {R"({"idleMinutes": 10.5, "awakeMinutes": 1e2, "hotCorner": 2.0})", {}},
        {R"({"idleMinutes": 9223372036854775808, "awakeMinutes": 1e30})", {}},
        {R"({"idleMinutes": null, "awakeDisplay": null, "windowsStyle": true})",
         with([](auto& r) { r.WinStyle = true; })},
        {R"({"idleMinutes": [1], "awakeDisplay": {"x": 1}, "hotCorner": 4})",
         with([](auto& r) { r.HotCorner = 4; })},
        // Not JSON, or not an object: nothing changes.
        {"not json", {}},
        {R"({"idleMinutes": 10,)", {}},
        {R"([{"idleMinutes": 10}])", {}},
        {"null", {}},
        {"", {}},
        {"{\"idleMinutes\": 1\xFF}", {}},
    };
    for (const Case& c : cases) {
        traySettingsRecord r;
        store::applySettingsJson(r, c.json);
        EXPECT_TRUE(same(r, c.expected)) << c.json << "\ngot: " << store::settingsJson(r);
    }
}

TEST(SettingsFormat, LoadingKeepsCurrentValuesNotDefaults) {
    traySettingsRecord r{30, 60, false, true, 2, true, true};
    store::applySettingsJson(r, R"({"idleMinutes": 1})");
    EXPECT_TRUE(same(r, traySettingsRecord{1, 60, false, true, 2, true, true}));
}

using SettingsFile = StoreFixture;

TEST_F(SettingsFile, MissingFileKeepsDefaultsAndCreatesNothing) {
    store::traySettings = {};
    store::loadSettings();
    EXPECT_TRUE(same(store::traySettings, traySettingsRecord{}));
    EXPECT_FALSE(store::pathExists(appDir));
}

TEST_F(SettingsFile, SaveWritesTheExactFormAndReplacesJunk) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    ASSERT_EQ(store::writeFileAtomic(file(L"settings.json"), "garbage {"), 0u);
    store::traySettings = {};
    store::loadSettings();
    EXPECT_TRUE(same(store::traySettings, traySettingsRecord{}));
    store::traySettings.IdleMinutes = 2; // out of the menu, written back unchanged
    store::saveSettings();
    traySettingsRecord expected;
    expected.IdleMinutes = 2;
    EXPECT_EQ(store::readWholeFile(file(L"settings.json")), store::settingsJson(expected));
    store::traySettings = {};
    store::loadSettings();
    EXPECT_EQ(store::traySettings.IdleMinutes, 2);
}

TEST_F(SettingsFile, OversizedFileGivesTheDefaults) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::string json = R"({"hotCorner": 3})";
    const std::string atBound = json + std::string(store::maxSettingsFile - json.size(), ' ');
    store::writeFileAtomic(file(L"settings.json"), atBound);
    store::traySettings = {};
    store::loadSettings();
    EXPECT_EQ(store::traySettings.HotCorner, 3);
    store::writeFileAtomic(file(L"settings.json"), atBound + ' ');
    store::traySettings = {};
    store::loadSettings();
    EXPECT_TRUE(same(store::traySettings, traySettingsRecord{}));
}

TEST_F(SettingsFile, AMessageCutIsLoggedOnceAndTheRestRead) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    store::writeFileAtomic(file(L"settings.json"),
                           R"({"hotCorner": 2, "lockMessage": ")" + std::string(3000, 'z') + "\"}");
    for (int i = 0; i < 2; ++i) {
        store::traySettings = {};
        store::loadSettings(true);
        EXPECT_EQ(store::traySettings.HotCorner, 2);
        EXPECT_EQ(store::traySettings.LockMessage, std::string(120, 'z'));
    }
    const std::string log = store::readWholeFile(file(L"tesmarin.log")).value_or("");
    EXPECT_EQ(e2e::count(log, store::messageCutLogLine()), 1u) << log;
}

TEST_F(SettingsFile, UnknownKeysAreDroppedBySave) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    store::writeFileAtomic(file(L"settings.json"), R"({"HOTCORNER": 3, "extra": "x"})");
    store::traySettings = {};
    store::loadSettings();
    store::saveSettings();
    traySettingsRecord expected;
    expected.HotCorner = 3;
    EXPECT_EQ(store::readWholeFile(file(L"settings.json")), store::settingsJson(expected));
}

TEST_F(SettingsFile, ASaveWaitsOutAReaderThatHoldsTheFileForAMoment) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::wstring path = file(L"settings.json"),
                       temp = path + L".tmp-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(store::writeFileAtomic(path, "{}"), 0u);
    // A reader sharing reads and writes but not deletion, as most programs open a file to
    // read it; it lets go a moment after the save has begun.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread letGo([&] {
        e2e::waitUntil([&] { return store::pathExists(temp); }, 10000);
        Sleep(100);
        CloseHandle(reader);
    });
    store::traySettings = {};
    store::traySettings.HotCorner = 4;
    store::saveSettings();
    letGo.join();
    EXPECT_EQ(store::readWholeFile(path), store::settingsJson(store::traySettings));
    EXPECT_FALSE(store::pathExists(temp));
}

TEST_F(SettingsFile, WithoutAppDataTheFolderIsRelative) {
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    SetCurrentDirectoryW(root.c_str());
    EXPECT_EQ(store::appDir(), L"Tesmarin");
    store::traySettings = {};
    store::saveSettings();
    EXPECT_EQ(store::readWholeFile(root + L"\\Tesmarin\\settings.json"), std::string(defaultsFile));
    SetEnvironmentVariableW(L"APPDATA", L"");
    EXPECT_EQ(store::appDir(), L"Tesmarin");
}

TEST(AppFolder, JoinsOnce) {
    EXPECT_EQ(store::joinPath(L"C:\\Users\\a\\AppData\\Roaming", L"Tesmarin"),
              L"C:\\Users\\a\\AppData\\Roaming\\Tesmarin");
    EXPECT_EQ(store::joinPath(L"C:\\Roaming\\\\", L"Tesmarin"), L"C:\\Roaming\\Tesmarin");
    EXPECT_EQ(store::joinPath(L"", L"Tesmarin"), L"Tesmarin");
}

} // namespace
