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

namespace tray {

using win::steadyNow;
using win::TimePoint;

// In memory only: a new tray process starts with stay awake off.
struct AwakeState {
    bool active = false;
    int64_t duration = 0;           // minutes of the run last started, 0 = indefinitely; kept after a stop
    std::optional<TimePoint> until; // the current run's deadline; none for an indefinite run or when off
};

// EXECUTION_STATE bits.
constexpr uint32_t esContinuous = 0x80000000;
constexpr uint32_t esSystemRequired = 0x00000001;
constexpr uint32_t esDisplayRequired = 0x00000002;

// The request for SetThreadExecutionState. The idle lock keeps system and display on by itself,
// so that the idle time it measures is not cut short by the PC going to sleep first.
uint32_t powerRequest(bool awakeActive, bool awakeDisplay, int64_t idleMinutes);

// The SYSTEM_POWER_STATUS fields that matter here, same meanings and values.
struct PowerStatus {
    uint8_t ACLineStatus = 255;       // 0 offline, 1 online, 255 unknown
    uint8_t BatteryFlag = 255;        // read along, not used by the rule
    uint8_t BatteryLifePercent = 255; // 0 to 100, 255 unknown
};
constexpr int lowBatteryPercent = 20;

// On battery at 20 % or less. nullopt is a failed query, which never counts as low.
bool batteryLow(const std::optional<PowerStatus>& status);

// The duration label of the menu, the balloon and the log line.
std::string durLabel(int64_t minutes, bool korean);
// The time left as the tooltip and the menu show it; empty while stay awake is off.
std::string remaining(const AwakeState& state, TimePoint now, bool korean);

// A new run from now, replacing any run that is on. minutes <= 0 has no deadline; a deadline
// past the clock's range becomes the clock's last instant.
void beginAwake(AwakeState& state, int64_t minutes, TimePoint now);
// duration is kept: the menu marks it again only once a run is on.
void endAwake(AwakeState& state);

// The stay-awake part of the slow tick.
enum class AwakeTick { none, stop, refreshTip };
// lowBattery is asked only when the battery rule is on and the deadline has not passed, so
// a tick costs at most one power-status query.
AwakeTick awakeTick(const AwakeState& state, TimePoint now, bool stopLowBatt,
                    const std::function<bool()>& lowBattery);

// Balloons and log lines of stay awake. Log lines are Korean whatever the language; only
// the label at the end of the start line follows it.
std::string awakeOnText(int64_t minutes, bool korean);
std::string_view awakeOnTitle(bool korean);
std::string_view lowBatteryRefusalText(bool korean);
constexpr std::string_view lowBatteryRefusalTitle = "tesmarin";
std::string awakeOnLogLine(int64_t minutes, bool korean);
constexpr std::string_view awakeOffLogLine = "깨어 있기 꺼짐";

} // namespace tray
