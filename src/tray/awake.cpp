#include "tray/awake.h"
#include <cmath>

namespace tray {

uint32_t powerRequest(bool awakeActive, bool awakeDisplay, int64_t idleMinutes) {
    uint32_t request = esContinuous;
    if (awakeActive || idleMinutes > 0) request |= esSystemRequired;
    if ((awakeActive && awakeDisplay) || idleMinutes > 0) request |= esDisplayRequired;
    return request;
}

bool batteryLow(const std::optional<PowerStatus>& status) {
    return status && status->ACLineStatus == 0 && status->BatteryLifePercent != 255 &&
           status->BatteryLifePercent <= lowBatteryPercent;
}

std::string durLabel(int64_t minutes, bool korean) {
    if (minutes == 0) return korean ? "계속" : "Indefinitely";
    if (minutes >= 60) {
        const std::string hours = std::to_string(minutes / 60);
        return korean ? hours + "시간 동안" : "For " + hours + " h";
    }
    const std::string n = std::to_string(minutes);
    return korean ? n + "분 동안" : "For " + n + " min";
}

std::string remaining(const AwakeState& state, TimePoint now, bool korean) {
    if (!state.active) return {};
    if (!state.until) return korean ? "계속" : "on";
    const double left = std::chrono::duration<double, std::ratio<60>>(*state.until - now).count();
    // Rounds up to whole minutes, but a sliver under 60 ms does not count as a minute.
    const int64_t m = static_cast<int64_t>(std::trunc(left + 0.999));
    if (m < 60) {
        const std::string n = std::to_string(m);
        return korean ? n + "분 남음" : n + " min left";
    }
    const std::string h = std::to_string(m / 60), rest = std::to_string(m % 60);
    return korean ? h + "시간 " + rest + "분 남음" : h + "h " + rest + "m left";
}

void beginAwake(AwakeState& state, int64_t minutes, TimePoint now) {
    state.active = true;
    state.duration = minutes;
    state.until.reset();
    if (minutes <= 0) return;
    // An edited settings file can ask for more minutes than the clock can count.
    const auto room =
        now.time_since_epoch().count() >= 0 ? TimePoint::max() - now : TimePoint::duration::max();
    if (minutes >= std::chrono::duration_cast<std::chrono::minutes>(room).count())
        state.until = TimePoint::max();
    else
        state.until = now + std::chrono::minutes(minutes);
}

void endAwake(AwakeState& state) {
    state.active = false;
    state.until.reset();
}

AwakeTick awakeTick(const AwakeState& state, TimePoint now, bool stopLowBatt,
                    const std::function<bool()>& lowBattery) {
    if (!state.active) return AwakeTick::none;
    if (state.until && now > *state.until) return AwakeTick::stop;
    if (stopLowBatt && lowBattery()) return AwakeTick::stop;
    return AwakeTick::refreshTip;
}

std::string awakeOnText(int64_t minutes, bool korean) {
    return std::string(korean ? "PC가 잠들지 않아요. " : "Your PC won't sleep. ") + durLabel(minutes, korean);
}

std::string_view awakeOnTitle(bool korean) {
    return korean ? "깨어 있기 켜짐" : "Stay awake on";
}

std::string_view lowBatteryRefusalText(bool korean) {
    return korean ? "배터리가 20% 이하라 깨어 있기를 켜지 않았어요."
                  : "Battery is at 20% or less, so Stay awake was not turned on.";
}

std::string awakeOnLogLine(int64_t minutes, bool korean) {
    return "깨어 있기 켜짐 " + durLabel(minutes, korean);
}

} // namespace tray
