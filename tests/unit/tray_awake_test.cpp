#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include "tray/awake.h"
#include "win/power.h"

namespace {

using namespace std::chrono_literals;
using tray::AwakeState;
using tray::AwakeTick;
using tray::TimePoint;

const TimePoint start = TimePoint{} + 1000h;

TEST(TrayAwake, DurationLabels) {
    struct Case {
        int64_t minutes;
        const char *en, *ko;
    } cases[] = {
        {0, "Indefinitely", "계속"},     {15, "For 15 min", "15분 동안"}, {30, "For 30 min", "30분 동안"},
        {59, "For 59 min", "59분 동안"}, {60, "For 1 h", "1시간 동안"},   {90, "For 1 h 30 min", "1시간 30분 동안"},
        {119, "For 1 h 59 min", "1시간 59분 동안"},  {120, "For 2 h", "2시간 동안"},  {300, "For 5 h", "5시간 동안"},
        {-5, "For -5 min", "-5분 동안"}, {1, "For 1 min", "1분 동안"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tray::durLabel(c.minutes, false), c.en) << c.minutes;
        EXPECT_EQ(tray::durLabel(c.minutes, true), c.ko) << c.minutes;
    }
}

TEST(TrayAwake, RemainingRoundsUpToWholeMinutes) {
    struct Case {
        int64_t runMinutes;
        TimePoint::duration elapsed;
        const char *en, *ko;
    } cases[] = {
        {30, 0ms, "30 min left", "30분 남음"},
        {30, 1min, "29 min left", "29분 남음"},
        {30, 59950ms, "29 min left", "29분 남음"}, // 50 ms over 29 minutes: dropped
        {30, 59900ms, "30 min left", "30분 남음"}, // 100 ms over: a whole minute more
        {30, 29min + 30s, "1 min left", "1분 남음"},
        {30, 30min, "0 min left", "0분 남음"},
        {30, 30min + 2s, "0 min left", "0분 남음"}, // between the deadline and the next slow tick
        {30, 32min, "-1 min left", "-1분 남음"},
        {120, 0ms, "2h 0m left", "2시간 0분 남음"},
        {70, 5min, "1h 5m left", "1시간 5분 남음"},
        {70, 10min + 1s, "1h 0m left", "1시간 0분 남음"}, // 59 min 59 s rounds up to the hour
        {70, 11min, "59 min left", "59분 남음"},
    };
    for (const Case& c : cases) {
        AwakeState s;
        tray::beginAwake(s, c.runMinutes, start);
        EXPECT_EQ(tray::remaining(s, start + c.elapsed, false), c.en)
            << c.runMinutes << " " << c.elapsed.count();
        EXPECT_EQ(tray::remaining(s, start + c.elapsed, true), c.ko)
            << c.runMinutes << " " << c.elapsed.count();
    }
}

TEST(TrayAwake, RemainingWithoutDeadlineOrWhenOff) {
    AwakeState s;
    EXPECT_EQ(tray::remaining(s, start, false), "");
    tray::beginAwake(s, 0, start);
    EXPECT_EQ(tray::remaining(s, start + 10h, false), "on");
    EXPECT_EQ(tray::remaining(s, start + 10h, true), "계속");
    tray::endAwake(s);
    EXPECT_EQ(tray::remaining(s, start, true), "");
}

TEST(TrayAwake, PowerRequest) {
    struct Case {
        bool active, display;
        int64_t idle;
        uint32_t request;
    } cases[] = {
        {false, true, 0, 0x80000000},  {false, false, 0, 0x80000000}, {true, false, 0, 0x80000001},
        {true, true, 0, 0x80000003},   {false, false, 5, 0x80000003}, {true, false, 1, 0x80000003},
        {false, true, -3, 0x80000000}, // a negative value from an edited file is off
    };
    for (const Case& c : cases)
        EXPECT_EQ(tray::powerRequest(c.active, c.display, c.idle), c.request)
            << c.active << c.display << c.idle;
}

// Every combination of stay awake, its display choice, the idle lock, a lock on the screen and
// the choice to let the display turn off under it. Letting go of the display takes both of the
// last two, and only ever drops what the idle lock asked for.
TEST(TrayAwake, PowerRequestWithALockOnTheScreen) {
    struct Case {
        bool active, display;
        int64_t idle;
        uint32_t plain, lockLetsDisplayGo;
    } cases[] = {
        {false, false, 0, 0x80000000, 0x80000000},
        {false, true, 0, 0x80000000, 0x80000000},
        {true, false, 0, 0x80000001, 0x80000001},
        {true, true, 0, 0x80000003, 0x80000003},
        {false, false, 5, 0x80000003, 0x80000001},
        {false, true, 5, 0x80000003, 0x80000001},
        {true, false, 5, 0x80000003, 0x80000001},
        {true, true, 5, 0x80000003, 0x80000003}, // the owner asked for the display while awake
    };
    for (const Case& c : cases)
        for (const bool lockShowing : {false, true})
            for (const bool lockDisplayOff : {false, true})
                EXPECT_EQ(tray::powerRequest(c.active, c.display, c.idle, lockShowing, lockDisplayOff),
                          lockShowing && lockDisplayOff ? c.lockLetsDisplayGo : c.plain)
                    << c.active << c.display << c.idle << lockShowing << lockDisplayOff;
    // The lock screen's own request: the system stays awake either way.
    EXPECT_EQ(win::lockPowerRequest(false), 0x80000003u);
    EXPECT_EQ(win::lockPowerRequest(true), 0x80000001u);
}

// Past Windows' inactivity limit the display is never asked for; the system stays awake as
// before, and nothing else changes.
TEST(TrayAwake, PowerRequestPastWindowsInactivityLimit) {
    for (const bool active : {false, true})
        for (const bool display : {false, true})
            for (const int64_t idle : {0, 5})
                for (const bool lockDisplayOff : {false, true}) {
                    const uint32_t plain = tray::powerRequest(active, display, idle, true, lockDisplayOff);
                    EXPECT_EQ(tray::powerRequest(active, display, idle, true, lockDisplayOff, true), plain & ~2u)
                        << active << display << idle << lockDisplayOff;
                }
    EXPECT_EQ(tray::displayHeldBackLogLine(600), "화면 켜 두기 멈춤: Windows 정책의 입력 없는 시간 600초 지남");
}

// A policy's longest run, counted from the start: what would last longer ends then, says so,
// and counts down; what is shorter is left alone.
TEST(TrayAwake, APolicyCutsARunToItsLongest) {
    struct Case {
        const char* what;
        void (*begin)(AwakeState&);
        bool cut;
        const char *label, *left; // after 10 minutes
    } cases[] = {
        {"indefinitely", [](AwakeState& s) { tray::beginAwake(s, 0, start); }, true, "Indefinitely · at most 60 min",
         "50 min left"},
        {"longer", [](AwakeState& s) { tray::beginAwake(s, 120, start); }, true, "For 2 h · at most 60 min",
         "50 min left"},
        {"exactly as long", [](AwakeState& s) { tray::beginAwake(s, 60, start); }, false, "For 1 h", "50 min left"},
        {"shorter", [](AwakeState& s) { tray::beginAwake(s, 30, start); }, false, "For 30 min", "20 min left"},
        {"until a later time", [](AwakeState& s) { tray::beginAwakeUntil(s, {17, 0}, 5 * 3600, start); }, true,
         "Until 17:00 · at most 60 min", "50 min left"},
        {"until an earlier time", [](AwakeState& s) { tray::beginAwakeUntil(s, {9, 30}, 1800, start); }, false,
         "Until 09:30", "20 min left"},
        {"while a program runs", [](AwakeState& s) { tray::beginAwakeWhile(s, "build.exe", start); }, true,
         "Until build.exe ends · at most 60 min", "until build.exe ends, 50 min left"},
    };
    for (const auto& c : cases) {
        AwakeState s;
        c.begin(s);
        EXPECT_EQ(tray::capAwake(s, 60), c.cut) << c.what;
        EXPECT_EQ(tray::runLabel(s, false), c.label) << c.what;
        EXPECT_EQ(tray::remaining(s, start + 10min, false), c.left) << c.what;
        EXPECT_FALSE(tray::capAwake(s, 90)) << c.what << ": a longer limit lengthens nothing";
        const auto tick = [&](TimePoint at) { return tray::awakeTick(s, at, false, [] { return false; }, [] { return false; }); };
        if (c.cut) {
            EXPECT_EQ(tick(start + 60min), AwakeTick::refreshTip) << c.what;
            EXPECT_EQ(tick(start + 60min + 1ms), AwakeTick::stop) << c.what;
        }
    }
    AwakeState s;
    tray::beginAwake(s, 0, start);
    EXPECT_FALSE(tray::capAwake(s, 0)) << "no limit";
    tray::capAwake(s, 90);
    EXPECT_EQ(tray::runLabel(s, true), "계속 · 최대 90분");
    EXPECT_EQ(tray::awakeOnLogLine(s, false), "깨어 있기 켜짐 Indefinitely · at most 90 min");
    EXPECT_TRUE(tray::capAwake(s, 45)) << "a shorter limit cuts again";
    EXPECT_EQ(s.until, start + 45min);
    EXPECT_EQ(tray::runLabel(s, false), "Indefinitely · at most 45 min");
    tray::beginAwake(s, 0, start + 2h); // a new run is cut anew, from its own start
    EXPECT_EQ(s.cap, 0);
    EXPECT_TRUE(tray::capAwake(s, 90));
    EXPECT_EQ(s.until, start + 2h + 90min);
    tray::endAwake(s);
    EXPECT_FALSE(tray::capAwake(s, 90)) << "off";
}

TEST(TrayAwake, SecondsUntilTheClockNextShowsATime) {
    struct Case {
        tray::ClockTime at;
        int h, m, s;
        int64_t seconds;
    } cases[] = {
        {{7, 30}, 7, 0, 0, 1800},    {{7, 30}, 7, 29, 59, 1},
        {{7, 30}, 7, 30, 0, 86400}, // now: tomorrow's
        {{7, 30}, 7, 30, 1, 86399},  {{0, 0}, 23, 59, 59, 1},
        {{0, 0}, 0, 0, 0, 86400},    {{23, 59}, 0, 0, 0, 86340},
        {{17, 0}, 9, 15, 30, 27870}, {{9, 15}, 17, 0, 0, 58500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tray::secondsUntil(c.at, c.h, c.m, c.s), c.seconds)
            << tray::clockText(c.at) << " from " << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(tray::clockText({7, 5}), "07:05");
    EXPECT_EQ(tray::clockText({0, 0}), "00:00");
    EXPECT_EQ(tray::clockText({23, 59}), "23:59");
}

TEST(TrayAwake, ProgramNamesFromTheImagePath) {
    const std::string hangul45 = [] {
        std::string n;
        for (int i = 0; i < 45; ++i) n += "빌";
        return n;
    }();
    struct Case {
        std::string path, name;
    } cases[] = {
        {"C:\\Tools\\build.exe", "build.exe"},
        {"build.exe", "build.exe"},
        {"\\\\?\\C:\\a/b/make.exe", "make.exe"},
        {"", "PID 1234"},
        {"C:\\Tools\\", "PID 1234"},
        {std::string(40, 'a'), std::string(40, 'a')},
        {"C:\\" + std::string(41, 'a'), std::string(40, 'a') + "\u2026"},
        {hangul45, hangul45.substr(0, 40 * 3) + "\u2026"}, // cut between characters, never inside one
    };
    for (const Case& c : cases) EXPECT_EQ(tray::programName(c.path, 1234), c.name) << c.path;
}

TEST(TrayAwake, ClockAndProgramRunsSayWhatTheyWaitFor) {
    AwakeState s;
    tray::beginAwake(s, 30, start);
    tray::beginAwakeUntil(s, {17, 0}, 2 * 3600 + 5 * 60, start);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.until, start + 2h + 5min);
    EXPECT_EQ(tray::runLabel(s, false), "Until 17:00");
    EXPECT_EQ(tray::runLabel(s, true), "17:00까지");
    EXPECT_EQ(tray::awakeOnText(s, false), "Your PC won't sleep. Until 17:00");
    EXPECT_EQ(tray::awakeOnLogLine(s, false), "깨어 있기 켜짐 Until 17:00");
    // Counted down like a duration.
    EXPECT_EQ(tray::remaining(s, start + 1min, false), "2h 4m left");

    tray::beginAwakeWhile(s, "build.exe", start);
    EXPECT_FALSE(s.until.has_value());
    EXPECT_EQ(tray::runLabel(s, false), "Until build.exe ends");
    EXPECT_EQ(tray::runLabel(s, true), "build.exe 끝날 때까지");
    EXPECT_EQ(tray::awakeOnText(s, true), "PC가 잠들지 않아요. build.exe 끝날 때까지");
    EXPECT_EQ(tray::remaining(s, start + 10h, false), "until build.exe ends");
    EXPECT_EQ(tray::remaining(s, start + 10h, true), "build.exe 끝날 때까지");

    // A duration after them is a plain duration again.
    tray::beginAwake(s, 15, start);
    EXPECT_EQ(tray::runLabel(s, false), "For 15 min");
    EXPECT_EQ(tray::awakeOnLogLine(s, true), tray::awakeOnLogLine(15, true));
    tray::beginAwakeWhile(s, "build.exe", start);
    tray::endAwake(s);
    EXPECT_EQ(tray::remaining(s, start, false), "");
}

TEST(TrayAwake, BatteryLowOnlyOnBatteryAtTwentyPercentOrLess) {
    using P = tray::PowerStatus;
    struct Case {
        std::optional<P> status;
        bool low;
    } cases[] = {
        {P{0, 0, 20}, true},   {P{0, 0, 0}, true},  {P{0, 8, 5}, true},
        {P{0, 0, 21}, false},  {P{1, 8, 5}, false}, {P{255, 0, 5}, false},
        {P{0, 0, 255}, false}, {P{2, 0, 5}, false}, {std::nullopt, false}, // the query failed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tray::batteryLow(c.status), c.low) << (c.status ? int(c.status->ACLineStatus) : -1) << " "
                                                     << (c.status ? int(c.status->BatteryLifePercent) : -1);
    }
}

TEST(TrayAwake, RunsStartStopAndRestart) {
    AwakeState s;
    tray::beginAwake(s, 30, start);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.duration, 30);
    EXPECT_EQ(s.until, start + 30min);

    // A new choice while on: a new run from now.
    tray::beginAwake(s, 15, start + 20min);
    EXPECT_EQ(s.until, start + 35min);

    tray::beginAwake(s, 0, start);
    EXPECT_FALSE(s.until.has_value());
    tray::beginAwake(s, -10, start);
    EXPECT_TRUE(s.active);
    EXPECT_FALSE(s.until.has_value());

    tray::beginAwake(s, 60, start);
    tray::endAwake(s);
    EXPECT_FALSE(s.active);
    EXPECT_FALSE(s.until.has_value());
    EXPECT_EQ(s.duration, 60);
}

TEST(TrayAwake, HugeDurationSaturatesInsteadOfOverflowing) {
    for (int64_t minutes : {int64_t{1} << 40, std::numeric_limits<int64_t>::max()}) {
        AwakeState s;
        tray::beginAwake(s, minutes, start);
        ASSERT_TRUE(s.until.has_value());
        EXPECT_EQ(*s.until, TimePoint::max());
        EXPECT_EQ(tray::awakeTick(s, start + 1000h, false, [] { return false; }), AwakeTick::refreshTip);
        EXPECT_FALSE(tray::remaining(s, start, false).empty());
    }
}

// A tick with a battery query the test can see.
struct TrayAwakeTick : testing::Test {
    AwakeState s;
    bool low = false;
    int queries = 0;
    AwakeTick tick(TimePoint now, bool stopLowBatt) {
        return tray::awakeTick(s, now, stopLowBatt, [this] {
            ++queries;
            return low;
        });
    }
};

TEST_F(TrayAwakeTick, OffDoesNothing) {
    low = true;
    EXPECT_EQ(tick(start, true), AwakeTick::none);
    EXPECT_EQ(queries, 0);
}

TEST_F(TrayAwakeTick, DeadlineStopsOnlyOncePassed) {
    tray::beginAwake(s, 30, start);
    EXPECT_EQ(tick(start + 30min, false), AwakeTick::refreshTip);
    EXPECT_EQ(tick(start + 30min + 1ms, false), AwakeTick::stop);
    low = true;
    EXPECT_EQ(tick(start + 31min, true), AwakeTick::stop);
    EXPECT_EQ(queries, 0); // the deadline alone decided
}

TEST_F(TrayAwakeTick, BatteryRuleAsksOnlyWhenOn) {
    tray::beginAwake(s, 0, start);
    low = true;
    EXPECT_EQ(tick(start + 1h, false), AwakeTick::refreshTip);
    EXPECT_EQ(queries, 0);
    low = false;
    EXPECT_EQ(tick(start + 1h, true), AwakeTick::refreshTip);
    low = true;
    EXPECT_EQ(tick(start + 1h, true), AwakeTick::stop);
    EXPECT_EQ(queries, 2);
}

TEST_F(TrayAwakeTick, AProgramRunEndsWithItsProgram) {
    bool ended = false;
    int looks = 0;
    const auto programTick = [&](bool stopLowBatt) {
        return tray::awakeTick(
            s, start, stopLowBatt,
            [this] {
                ++queries;
                return low;
            },
            [&] {
                ++looks;
                return ended;
            });
    };
    tray::beginAwake(s, 0, start);
    EXPECT_EQ(programTick(false), AwakeTick::refreshTip);
    EXPECT_EQ(looks, 0) << "no program to look at";
    tray::beginAwakeWhile(s, "build.exe", start);
    EXPECT_EQ(programTick(true), AwakeTick::refreshTip);
    ended = true;
    EXPECT_EQ(programTick(true), AwakeTick::stop);
    EXPECT_EQ(queries, 1) << "the end decided";
    ended = false;
    low = true;
    EXPECT_EQ(programTick(true), AwakeTick::stop) << "the battery rule holds for it too";
}

TEST(TrayAwake, BalloonsAndLogLines) {
    EXPECT_EQ(tray::awakeOnText(0, false), "Your PC won't sleep. Indefinitely");
    EXPECT_EQ(tray::awakeOnText(120, true), "PC가 잠들지 않아요. 2시간 동안");
    EXPECT_EQ(tray::awakeOnTitle(false), "Stay awake on");
    EXPECT_EQ(tray::awakeOnTitle(true), "깨어 있기 켜짐");
    EXPECT_EQ(tray::lowBatteryRefusalText(false),
              "Battery is at 20% or less, so Stay awake was not turned on.");
    EXPECT_EQ(tray::lowBatteryRefusalText(true), "배터리가 20% 이하라 깨어 있기를 켜지 않았어요.");
    // The prefix stays Korean; only the label follows the language.
    EXPECT_EQ(tray::awakeOnLogLine(30, false), "깨어 있기 켜짐 For 30 min");
    EXPECT_EQ(tray::awakeOnLogLine(30, true), "깨어 있기 켜짐 30분 동안");
}

} // namespace
