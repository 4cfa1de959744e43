// Stay awake: keeping the PC (and by choice the display) from sleeping, for a number of
// minutes or until turned off. No windows.h here; the clock and the power status come in
// as parameters.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "win/clock.h"
#include "win/power.h"

namespace tray {

using win::steadyNow;
using win::TimePoint;

// What ends a run besides turning it off: a number of minutes (or nothing), the next time
// the clock shows a given time, or the end of a program.
enum class RunEnd { duration, clockTime, program };

// In memory only: a new tray process starts with stay awake off.
struct AwakeState {
    bool active = false;
    int64_t duration = 0; // minutes of the duration run last started, 0 = indefinitely; kept after a stop
    std::optional<TimePoint> until; // the current run's deadline; none for an indefinite run or when off
    RunEnd end = RunEnd::duration;
    std::string subject; // what a clock or program run waits for: "17:00", "build.exe"
    TimePoint started{};  // when the current run began
    int64_t cap = 0;      // the minutes a policy cut the current run to; 0 when it did not
};

// How a request to start a run came out.
enum class RunStart {
    none,       // nothing was asked to start
    started,    // as asked
    capped,     // started, and cut to the longest run a policy allows
    lowBattery, // refused by the battery rule, with its balloon
    notAllowed, // refused: a policy does not offer stay awake
    noProgram,  // a program run's process is not running or not the user's
};

using win::esContinuous;
using win::esDisplayRequired;
using win::esSystemRequired;

// The request for SetThreadExecutionState. The idle lock keeps system and display on by itself,
// so that the idle time it measures is not cut short by the PC going to sleep first. While a
// lock shows and the owner lets the display turn off then, the idle lock no longer asks for
// it; a stay-awake run that keeps the display on still does.
// displayHeldBack: Windows' own inactivity limit has passed with no input, so that no request
// for the display stands in the way of its lock; the system stays awake.
uint32_t powerRequest(bool awakeActive, bool awakeDisplay, int64_t idleMinutes, bool lockShowing = false,
                      bool lockDisplayOff = false, bool displayHeldBack = false);

// The SYSTEM_POWER_STATUS fields that matter here, same meanings and values.
struct PowerStatus {
    uint8_t ACLineStatus = 255;       // 0 offline, 1 online, 255 unknown
    uint8_t BatteryFlag = 255;        // read along, not used by the rule
    uint8_t BatteryLifePercent = 255; // 0 to 100, 255 unknown
};
constexpr int lowBatteryPercent = 20;

// On battery at 20 % or less. nullopt is a failed query, which never counts as low.
bool batteryLow(const std::optional<PowerStatus>& status);

// A time of day on the 24-hour clock.
struct ClockTime {
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    bool operator==(const ClockTime&) const = default;
};
// "07:30".
std::string clockText(ClockTime t);
// Seconds from the local time of day now (h:m:s) to the next time the clock shows t: more
// than 0 and at most a day. At t itself, the next time is tomorrow's.
int64_t secondsUntil(ClockTime t, int hour, int minute, int second);

// The name a program run shows: the file name of the program's full path, shortened to fit
// the tooltip; "PID n" when Windows gave no path.
std::string programName(std::string_view imagePath, uint32_t pid);

// The duration label of the menu, the balloon and the log line.
std::string durLabel(int64_t minutes, bool korean);
// The label of the run that is on, for its balloon and log line: the duration label, or
// "Until 17:00", or "Until build.exe ends".
std::string runLabel(const AwakeState& state, bool korean);
// The time left as the tooltip and the menu show it; empty while stay awake is off. A
// program run says what it waits for instead.
std::string remaining(const AwakeState& state, TimePoint now, bool korean);

// A new run from now, replacing any run that is on. minutes <= 0 has no deadline; a deadline
// past the clock's range becomes the clock's last instant.
void beginAwake(AwakeState& state, int64_t minutes, TimePoint now);
// A run until the clock shows t, seconds from now.
void beginAwakeUntil(AwakeState& state, ClockTime t, int64_t seconds, TimePoint now);
// A run until the named program ends; the caller watches the program.
void beginAwakeWhile(AwakeState& state, std::string program, TimePoint now);
// A policy's longest run, counted from the run's start: a run that would last longer (an
// indefinite or a program run among them) ends then. True when it cut the run; maxMinutes <= 0
// is no limit. A run already cut is cut again by a shorter limit, never lengthened.
bool capAwake(AwakeState& state, int64_t maxMinutes);
// duration is kept: the menu marks it again only once a run is on.
void endAwake(AwakeState& state);

// The stay-awake part of the slow tick.
enum class AwakeTick { none, stop, refreshTip };
// lowBattery is asked only when the battery rule is on and the deadline has not passed, so
// a tick costs at most one power-status query; programEnded only for a program run.
AwakeTick awakeTick(const AwakeState& state, TimePoint now, bool stopLowBatt,
                    const std::function<bool()>& lowBattery, const std::function<bool()>& programEnded = {});

// Balloons and log lines of stay awake. Log lines are Korean whatever the language; only
// the label at the end of the start line follows it.
std::string awakeOnText(int64_t minutes, bool korean);
std::string awakeOnText(const AwakeState& state, bool korean);
std::string_view awakeOnTitle(bool korean);
std::string_view lowBatteryRefusalText(bool korean);
constexpr std::string_view lowBatteryRefusalTitle = "tesmarin";
std::string awakeOnLogLine(int64_t minutes, bool korean);
std::string awakeOnLogLine(const AwakeState& state, bool korean);
constexpr std::string_view awakeOffLogLine = "깨어 있기 꺼짐";
std::string_view notAllowedText(bool korean);
// Once each time Windows' inactivity limit passes with no input.
std::string displayHeldBackLogLine(int64_t limitSeconds);

} // namespace tray
