#include <gtest/gtest.h>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>
#include "tray/menu.h"

namespace tray {
void PrintTo(const CmdEffect& e, std::ostream* os) {
    *os << "{action " << int(e.action) << ", minutes " << e.minutes << ", save " << e.save << ", power "
        << e.reapplyPower << "}";
}
} // namespace tray

namespace {

using namespace std::chrono_literals;
using tray::CmdAction;
using tray::CmdEffect;
using tray::MenuItem;
using tray::Startup;

const tray::TimePoint t0 = tray::TimePoint{} + 1h;

// One line per item: "[x]" when checked, the id, the text (tab as "\t"); submenu items indented.
std::string render(const std::vector<MenuItem>& items, const std::string& indent = "") {
    std::string out;
    for (const MenuItem& m : items) {
        if (m.separator) {
            out += indent + "----\n";
            continue;
        }
        std::string text;
        for (char c : m.text) text += c == '\t' ? std::string("\\t") : std::string(1, c);
        if (!m.submenu.empty()) {
            out += indent + ">> " + (m.greyed ? "(grey) " : "") + text + "\n" + render(m.submenu, indent + "  ");
            continue;
        }
        out += indent + (m.checked ? "[x] " : "[ ] ") + (m.greyed ? "(grey) " : "") + std::to_string(m.id) + " " +
               text + "\n";
    }
    return out;
}

const MenuItem* find(const std::vector<MenuItem>& items, tray::CmdId id) {
    for (const MenuItem& m : items) {
        if (!m.separator && m.submenu.empty() && m.id == id) return &m;
        if (const MenuItem* inner = find(m.submenu, id)) return inner;
    }
    return nullptr;
}

std::vector<tray::CmdId> checkedIds(const std::vector<MenuItem>& items) {
    std::vector<tray::CmdId> ids;
    for (const MenuItem& m : items) {
        if (m.checked) ids.push_back(m.id);
        for (tray::CmdId id : checkedIds(m.submenu)) ids.push_back(id);
    }
    return ids;
}

TEST(TrayMenu, DefaultTreeInEnglish) {
    const store::traySettingsRecord defaults;
    const tray::AwakeState off;
    EXPECT_EQ(render(tray::menuTree(defaults, off, t0, Startup::off, false)),
              "[ ] 1 Fake lock now\\tCtrl+Alt+L\n"
              "----\n"
              "[ ] 2 Stay awake\\tCtrl+Alt+K\n"
              ">> Stay awake for\n"
              "  [ ] 115 For 15 min\n"
              "  [ ] 130 For 30 min\n"
              "  [ ] 160 For 1 h\n"
              "  [ ] 220 For 2 h\n"
              "  [ ] 400 For 5 h\n"
              "  [ ] 100 Indefinitely\n"
              "----\n"
              ">> Fake lock when away\n"
              "  [ ] 1000 Off\n"
              "  [ ] 1001 After 1 min idle\n"
              "  [ ] 1003 After 3 min idle\n"
              "  [x] 1005 After 5 min idle\n"
              "  [ ] 1010 After 10 min idle\n"
              "  [ ] 1015 After 15 min idle\n"
              "  [ ] 1030 After 30 min idle\n"
              "  ----\n"
              "  [ ] 3005 Don't lock during presentations or full-screen video\n"
              ">> Hot corner\n"
              "  [x] 2000 Off\n"
              "  [ ] 2001 Top left\n"
              "  [ ] 2002 Top right\n"
              "  [ ] 2003 Bottom left\n"
              "  [ ] 2004 Bottom right\n"
              ">> Settings\n"
              "  [x] 3001 Keep display on while awake\n"
              "  [ ] 3004 Let the screen turn off while locked\n"
              "  [ ] 3006 Lock Windows when a notification shows\n"
              "  [ ] 3002 Stop when battery ≤ 20%\n"
              "  [ ] 3003 Look like Windows lock screen\n"
              "  [ ] 3 Start with Windows\n"
              "  [ ] 4 Change unlock password…\n"
              "  [ ] 8 Lock screen message…\n"
              "----\n"
              "[ ] 5 Report a problem…\n"
              "[ ] 7 Website\n"
              "[ ] 6 Quit tesmarin\n");
}

TEST(TrayMenu, KoreanTreeWithEverythingOn) {
    store::traySettingsRecord s;
    s.IdleMinutes = 0;
    s.HotCorner = 4;
    s.StopLowBatt = true;
    s.WinStyle = true;
    s.AwakeDisplay = false;
    s.LockDisplayOff = true;
    s.WaitPresenting = true;
    s.LockOnNotification = true;
    tray::AwakeState awake;
    tray::beginAwake(awake, 120, t0);
    EXPECT_EQ(render(tray::menuTree(s, awake, t0 + 55min, Startup::user, true)),
              "[ ] 1 잠긴 척하기\\tCtrl+Alt+L\n"
              "----\n"
              "[x] 2 깨어 있기 · 1시간 5분 남음\\tCtrl+Alt+K\n"
              ">> 얼마나 깨어 있을까요\n"
              "  [ ] 115 15분 동안\n"
              "  [ ] 130 30분 동안\n"
              "  [ ] 160 1시간 동안\n"
              "  [x] 220 2시간 동안\n"
              "  [ ] 400 5시간 동안\n"
              "  [ ] 100 계속\n"
              "----\n"
              ">> 자리 비우면 잠긴 척\n"
              "  [x] 1000 사용 안 함\n"
              "  [ ] 1001 1분 동안 입력 없으면\n"
              "  [ ] 1003 3분 동안 입력 없으면\n"
              "  [ ] 1005 5분 동안 입력 없으면\n"
              "  [ ] 1010 10분 동안 입력 없으면\n"
              "  [ ] 1015 15분 동안 입력 없으면\n"
              "  [ ] 1030 30분 동안 입력 없으면\n"
              "  ----\n"
              "  [x] 3005 발표나 전체 화면 영상 중에는 잠긴 척 미루기\n"
              ">> 핫 코너 (마우스를 모서리에)\n"
              "  [ ] 2000 사용 안 함\n"
              "  [ ] 2001 왼쪽 위\n"
              "  [ ] 2002 오른쪽 위\n"
              "  [ ] 2003 왼쪽 아래\n"
              "  [x] 2004 오른쪽 아래\n"
              ">> 설정\n"
              "  [ ] 3001 깨어 있을 때 화면도 켜 두기\n"
              "  [x] 3004 잠긴 척하는 동안 화면 꺼지게 두기\n"
              "  [x] 3006 알림이 보이면 Windows 잠금\n"
              "  [x] 3002 배터리 20% 이하면 깨어 있기 끄기\n"
              "  [x] 3003 Windows 잠금화면처럼 보이기\n"
              "  [x] 3 Windows 시작 시 실행\n"
              "  [ ] 4 잠금 해제 비밀번호 바꾸기…\n"
              "  [ ] 8 잠금 화면 메시지…\n"
              "----\n"
              "[ ] 5 문제 알리기…\n"
              "[ ] 7 웹사이트\n"
              "[ ] 6 tesmarin 종료\n");
}

TEST(TrayMenu, RunWithDeadline) {
    const store::traySettingsRecord defaults;
    tray::AwakeState awake;
    tray::beginAwake(awake, 30, t0);
    const auto tree = tray::menuTree(defaults, awake, t0 + 18min, Startup::off, false);
    EXPECT_EQ(find(tree, 2)->text, "Stay awake · 12 min left\tCtrl+Alt+K");
    EXPECT_TRUE(find(tree, 2)->checked);
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2, 130, 1005, 2000, 3001}));
}

TEST(TrayMenu, IndefiniteRun) {
    const store::traySettingsRecord defaults;
    tray::AwakeState awake;
    tray::beginAwake(awake, 0, t0);
    const auto tree = tray::menuTree(defaults, awake, t0 + 5h, Startup::off, false);
    EXPECT_EQ(find(tree, 2)->text, "Stay awake · on\tCtrl+Alt+K");
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2, 100, 1005, 2000, 3001}));
}

TEST(TrayMenu, StoppedRunChecksNoDuration) {
    const store::traySettingsRecord defaults;
    tray::AwakeState awake;
    tray::beginAwake(awake, 30, t0);
    tray::endAwake(awake);
    const auto tree = tray::menuTree(defaults, awake, t0, Startup::off, false);
    EXPECT_EQ(find(tree, 2)->text, "Stay awake\tCtrl+Alt+K");
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{1005, 2000, 3001}));
}

// Runs that end at a clock time or with a program are no duration of the menu, even one whose
// minutes happen to match; the item says what a program run waits for.
TEST(TrayMenu, ClockAndProgramRunsCheckNoDuration) {
    const store::traySettingsRecord defaults;
    tray::AwakeState awake;
    tray::beginAwake(awake, 30, t0);
    tray::beginAwakeUntil(awake, {17, 0}, 30 * 60, t0);
    auto tree = tray::menuTree(defaults, awake, t0 + 18min, Startup::off, false);
    EXPECT_EQ(find(tree, 2)->text, "Stay awake · 12 min left\tCtrl+Alt+K");
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2, 1005, 2000, 3001}));

    tray::beginAwakeWhile(awake, "build.exe", t0);
    tree = tray::menuTree(defaults, awake, t0, Startup::off, false);
    EXPECT_EQ(find(tree, 2)->text, "Stay awake · until build.exe ends\tCtrl+Alt+K");
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2, 1005, 2000, 3001}));
    tree = tray::menuTree(defaults, awake, t0, Startup::off, true);
    EXPECT_EQ(find(tree, 2)->text, "깨어 있기 · build.exe 끝날 때까지\tCtrl+Alt+K");

    tray::beginAwake(awake, 30, t0); // a duration again
    EXPECT_EQ(checkedIds(tray::menuTree(defaults, awake, t0, Startup::off, false)),
              (std::vector<tray::CmdId>{2, 130, 1005, 2000, 3001}));
}

TEST(TrayMenu, ValuesOutsideTheMenuCheckNothing) {
    store::traySettingsRecord s;
    s.IdleMinutes = 7;
    s.HotCorner = 9;
    s.AwakeDisplay = false;
    tray::AwakeState awake;
    tray::beginAwake(awake, 45, t0); // Ctrl+Alt+K with AwakeMinutes 45
    const auto tree = tray::menuTree(s, awake, t0, Startup::off, false);
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2}));
    EXPECT_EQ(find(tree, 2)->text, "Stay awake · 45 min left\tCtrl+Alt+K");
}

TEST(TrayMenu, AppendFlags) {
    const auto tree = tray::menuTree(store::traySettingsRecord{}, tray::AwakeState{}, t0, Startup::off, false);
    EXPECT_EQ(tray::menuFlags(tree[0]), 0u);     // fake lock
    EXPECT_EQ(tray::menuFlags(tree[1]), 0x800u); // separator
    EXPECT_EQ(tray::menuFlags(tree[3]), 0x10u);  // a submenu
    EXPECT_EQ(tray::menuFlags(*find(tree, 1005)), 0x8u);
    EXPECT_EQ(tree[1].id, 0u);
    EXPECT_TRUE(tree[1].text.empty());
}

// What a policy sets shows its value, greyed, and its choices are gone; the rest is as before.
TEST(TrayMenu, WhatPoliciesSetIsGreyedWithItsValue) {
    store::traySettingsRecord s; // the owner's own: idle 5 min, notifications not locking
    store::Policies p;
    p.lockWhenIdleMinutes = 45;
    p.allowStayAwake = 0;
    p.stayAwakeMaxMinutes = 90;
    p.handOverAfterMinutes = 30;
    p.lockWindowsOnNotification = 1;
    p.lockMessage = "Back at 3 pm";
    const struct {
        bool korean;
        std::vector<const char*> lines;
    } languages[] = {
        {false,
         {"[ ] (grey) 0 Stay awake: off (set by your organisation)\n", ">> (grey) Stay awake for\n",
          "  [ ] (grey) 0 At most 90 min (set by your organisation)\n  ----\n  [ ] 115 For 15 min\n",
          ">> Fake lock when away\n  [x] (grey) 0 After 45 min idle (set by your organisation)\n  ----\n"
          "  [ ] 3005 Don't lock during presentations or full-screen video\n>> Hot corner\n",
          "  [ ] 3004 Let the screen turn off while locked\n"
          "  [x] (grey) 0 Lock Windows when a notification shows (set by your organisation)\n"
          "  [ ] (grey) 0 Lock Windows after 30 min of fake lock (set by your organisation)\n"
          "  [ ] 3002 Stop when battery ≤ 20%\n",
          "  [ ] 4 Change unlock password…\n  [ ] (grey) 0 Lock screen message… (set by your organisation)\n"}},
        {true,
         {"[ ] (grey) 0 깨어 있기: 꺼짐 (조직에서 설정함)\n", "  [ ] (grey) 0 최대 90분 (조직에서 설정함)\n",
          "  [x] (grey) 0 45분 동안 입력 없으면 (조직에서 설정함)\n  ----\n",
          "  [x] (grey) 0 알림이 보이면 Windows 잠금 (조직에서 설정함)\n",
          "  [ ] (grey) 0 잠긴 척 30분 지나면 Windows 잠금 (조직에서 설정함)\n",
          "  [ ] (grey) 0 잠금 화면 메시지… (조직에서 설정함)\n"}},
    };
    for (const auto& language : languages) {
        const std::string tree = render(tray::menuTree(s, tray::AwakeState{}, t0, Startup::off, language.korean, p));
        for (const char* lines : language.lines) EXPECT_NE(tree.find(lines), std::string::npos) << lines << tree;
        for (const char* choice : {"] 1000 ", "] 1005 ", "] 3006 ", "] 8 "})
            EXPECT_EQ(tree.find(choice), std::string::npos) << "a choice a policy makes stays: " << choice << tree;
    }

    // A policy that allows stay awake and turns the notification setting off: a run on shows as
    // ever, and the owner's tick is not what shows.
    s.LockOnNotification = true;
    p = {};
    p.allowStayAwake = 1;
    p.lockWindowsOnNotification = 0;
    tray::AwakeState awake;
    tray::beginAwake(awake, 30, t0);
    const auto tree = tray::menuTree(s, awake, t0, Startup::off, false, p);
    EXPECT_EQ(find(tree, tray::cmdAwakeToggle)->text, "Stay awake · 30 min left\tCtrl+Alt+K");
    EXPECT_EQ(checkedIds(tree), (std::vector<tray::CmdId>{2, 130, 1005, 2000, 3001}));
    EXPECT_EQ(find(tree, tray::cmdLockOnNotification), nullptr);
    EXPECT_EQ(tray::menuFlags(tree[2]), 0x8u);
    p.allowStayAwake = 0;
    EXPECT_EQ(tray::menuFlags(tray::menuTree(s, awake, t0, Startup::off, false, p)[3]), 0x11u)
        << "a greyed submenu cannot be opened";
}

// The machine-wide install's Run value starts tesmarin for every user: the item shows it on and
// greyed, in its place, whether or not the user's own value is there too; it has no command.
TEST(TrayMenu, StartWithWindowsSetForAllUsersIsOnAndGreyed) {
    const struct {
        bool korean;
        const char* line;
    } languages[] = {
        {false, "  [ ] 3003 Look like Windows lock screen\n"
                "  [x] (grey) 0 Start with Windows (set for all users)\n"
                "  [ ] 4 Change unlock password…\n"},
        {true, "  [x] (grey) 0 Windows 시작 시 실행 (모든 사용자에게 설정됨)\n  [ ] 4 잠금 해제 비밀번호 바꾸기…\n"},
    };
    for (const auto& language : languages) {
        const auto tree = tray::menuTree({}, tray::AwakeState{}, t0, Startup::machine, language.korean);
        EXPECT_NE(render(tree).find(language.line), std::string::npos) << render(tree);
        EXPECT_EQ(find(tree, tray::cmdStartup), nullptr);
        const auto& settings = tree[tree.size() - 5].submenu;
        const auto usersOwn = tray::menuTree({}, tray::AwakeState{}, t0, Startup::user, language.korean);
        ASSERT_EQ(settings.size(), usersOwn[tree.size() - 5].submenu.size()) << "the items below moved";
        EXPECT_EQ(tray::menuFlags(settings[5]), 0x9u);
    }
}

TEST(TrayMenu, ACommandAPolicyMakesChangesNothing) {
    store::Policies none, idle, noAwake, noAwakeAllowed, notifications, message;
    message.lockMessage = "Back at 3 pm";
    idle.lockWhenIdleMinutes = 10;
    noAwake.allowStayAwake = 0;
    noAwakeAllowed.allowStayAwake = 1;
    notifications.lockWindowsOnNotification = 1;
    const struct {
        const store::Policies& p;
        std::vector<tray::CmdId> set, free;
    } cases[] = {
        {none, {}, {tray::cmdAwakeToggle, 100, 1030, tray::cmdLockOnNotification, tray::cmdLockMessage}},
        {message, {tray::cmdLockMessage}, {tray::cmdChangePassword, tray::cmdWinStyle}},
        {idle, {1000, 1005, 1999}, {tray::cmdAwakeToggle, 130, tray::cmdWaitPresenting, 2001}},
        {noAwake, {tray::cmdAwakeToggle, 100, 130, 999}, {1005, tray::cmdKeepDisplay, tray::cmdStopLowBattery}},
        {noAwakeAllowed, {}, {tray::cmdAwakeToggle, 100}},
        {notifications, {tray::cmdLockOnNotification}, {tray::cmdLockDisplayOff, tray::cmdWinStyle, tray::cmdQuit}},
    };
    for (const auto& c : cases) {
        for (tray::CmdId id : c.set) EXPECT_TRUE(tray::setByPolicy(c.p, id)) << id;
        for (tray::CmdId id : c.free) EXPECT_FALSE(tray::setByPolicy(c.p, id)) << id;
    }
}

TEST(TrayMenu, CommandsChangeSettingsAndSayWhatFollows) {
    using S = store::traySettingsRecord;
    const S d; // IdleMinutes 5, AwakeMinutes 0, AwakeDisplay true, StopLowBatt false, HotCorner 0
    auto with = [&d](auto change) {
        S s = d;
        change(s);
        return s;
    };
    struct Case {
        tray::CmdId id;
        bool awakeActive;
        S after;
        CmdEffect effect;
    } cases[] = {
        {0, false, d, {}}, // a dismissed menu
        {1, false, d, {CmdAction::lockNow}},
        {2, false, d, {CmdAction::startAwake, 0}},
        {2, true, d, {CmdAction::stopAwake}},
        {3, false, d, {CmdAction::toggleStartup}},
        {4, false, d, {CmdAction::changePassword}},
        {8, false, d, {CmdAction::lockMessage}},
        {5, false, d, {CmdAction::report}},
        {6, true, d, {CmdAction::quit}},
        {7, false, d, {CmdAction::website}},
        {9, false, d, {}},
        {99, false, d, {}},
        {100, false, with([](S& s) { s.AwakeMinutes = 0; }), {CmdAction::startAwake, 0, true, false}},
        {130, true, with([](S& s) { s.AwakeMinutes = 30; }), {CmdAction::startAwake, 30, true, false}},
        {999, false, with([](S& s) { s.AwakeMinutes = 899; }), {CmdAction::startAwake, 899, true, false}},
        {1000, false, with([](S& s) { s.IdleMinutes = 0; }), {CmdAction::none, 0, true, true}},
        {1030, false, with([](S& s) { s.IdleMinutes = 30; }), {CmdAction::none, 0, true, true}},
        {1999, false, with([](S& s) { s.IdleMinutes = 999; }), {CmdAction::none, 0, true, true}},
        {2003, false, with([](S& s) { s.HotCorner = 3; }), {CmdAction::none, 0, true, false}},
        {2999, false, with([](S& s) { s.HotCorner = 999; }), {CmdAction::none, 0, true, false}},
        {3000, false, d, {}},
        {3001, false, with([](S& s) { s.AwakeDisplay = false; }), {CmdAction::none, 0, true, true}},
        {3002, false, with([](S& s) { s.StopLowBatt = true; }), {CmdAction::none, 0, true, false}},
        {3003, false, with([](S& s) { s.WinStyle = true; }), {CmdAction::none, 0, true, false}},
        {3004, false, with([](S& s) { s.LockDisplayOff = true; }), {CmdAction::none, 0, true, true}},
        {3005, false, with([](S& s) { s.WaitPresenting = true; }), {CmdAction::none, 0, true, false}},
        {3006, false, with([](S& s) { s.LockOnNotification = true; }), {CmdAction::none, 0, true, false}},
        {3007, false, d, {}},
        {~tray::CmdId{0}, false, d, {}},
    };
    for (const Case& c : cases) {
        S s = d;
        EXPECT_EQ(tray::applyCommand(s, c.awakeActive, c.id), c.effect) << c.id;
        EXPECT_EQ(store::settingsJson(s), store::settingsJson(c.after)) << c.id;
    }
}

TEST(TrayMenu, ToggleUsesTheRememberedDuration) {
    store::traySettingsRecord s;
    tray::applyCommand(s, false, 160);
    EXPECT_EQ(tray::applyCommand(s, false, tray::cmdAwakeToggle), (CmdEffect{CmdAction::startAwake, 60}));
    // Toggles flip back.
    for (const tray::CmdId toggle : {tray::cmdKeepDisplay, tray::cmdLockDisplayOff, tray::cmdWaitPresenting,
                                     tray::cmdLockOnNotification}) {
        tray::applyCommand(s, false, toggle);
        tray::applyCommand(s, false, toggle);
    }
    EXPECT_TRUE(s.AwakeDisplay);
    EXPECT_FALSE(s.LockDisplayOff);
    EXPECT_FALSE(s.WaitPresenting);
    EXPECT_FALSE(s.LockOnNotification);
}

} // namespace
