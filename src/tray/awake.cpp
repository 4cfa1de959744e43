#include "tray/awake.h"
#include <cmath>

namespace tray {

uint32_t powerRequest(bool awakeActive, bool awakeDisplay, int64_t idleMinutes, bool lockShowing,
                      bool lockDisplayOff, bool displayHeldBack) {
    uint32_t request = esContinuous;
    if (awakeActive || idleMinutes > 0) request |= esSystemRequired;
    const bool idleWantsDisplay = idleMinutes > 0 && !(lockShowing && lockDisplayOff);
    if (((awakeActive && awakeDisplay) || idleWantsDisplay) && !displayHeldBack) request |= esDisplayRequired;
    return request;
}

std::string clockText(ClockTime t) {
    const auto two = [](int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); };
    return two(t.hour) + ":" + two(t.minute);
}

int64_t secondsUntil(ClockTime t, int hour, int minute, int second) {
    constexpr int64_t day = 24 * 60 * 60;
    const int64_t target = t.hour * 3600 + t.minute * 60, now = hour * 3600 + minute * 60 + second;
    const int64_t ahead = ((target - now) % day + day) % day;
    return ahead == 0 ? day : ahead;
}

std::string programName(std::string_view imagePath, uint32_t pid) {
    const size_t slash = imagePath.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? imagePath : imagePath.substr(slash + 1);
    if (name.empty()) return "PID " + std::to_string(pid);
    // The tooltip holds 127 characters; a name of up to 40 leaves room for the words around it.
    constexpr size_t keep = 40;
    size_t chars = 0, cut = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue; // inside a character
        if (chars++ == keep) {
            cut = i;
            break;
        }
    }
    return cut ? std::string(name.substr(0, cut)) + "\u2026" : std::string(name);
}

bool batteryLow(const std::optional<PowerStatus>& status) {
    return status && status->ACLineStatus == 0 && status->BatteryLifePercent != 255 &&
           status->BatteryLifePercent <= lowBatteryPercent;
}

std::string durLabel(int64_t minutes, bool korean) {
    if (minutes == 0) return korean ? "계속" : "Indefinitely";
    if (minutes >= 60) {
        // A duration that is not whole hours (awake 90 from the command line) says its minutes
        // too: rounded down, the label would promise less than what runs.
        const std::string hours = std::to_string(minutes / 60);
        if (minutes % 60 == 0) return korean ? hours + "시간 동안" : "For " + hours + " h";
        const std::string rest = std::to_string(minutes % 60);
        return korean ? hours + "시간 " + rest + "분 동안" : "For " + hours + " h " + rest + " min";
    }
    const std::string n = std::to_string(minutes);
    return korean ? n + "분 동안" : "For " + n + " min";
}

namespace {
std::string ownLabel(const AwakeState& state, bool korean) {
    switch (state.end) {
    case RunEnd::duration: break;
    case RunEnd::clockTime: return korean ? state.subject + "까지" : "Until " + state.subject;
    case RunEnd::program: return korean ? state.subject + " 끝날 때까지" : "Until " + state.subject + " ends";
    }
    return durLabel(state.duration, korean);
}

std::string timeLeft(TimePoint until, TimePoint now, bool korean) {
    const double left = std::chrono::duration<double, std::ratio<60>>(until - now).count();
    // Rounds up to whole minutes, but a sliver under 60 ms does not count as a minute.
    const int64_t m = static_cast<int64_t>(std::trunc(left + 0.999));
    if (m < 60) {
        const std::string n = std::to_string(m);
        return korean ? n + "분 남음" : n + " min left";
    }
    const std::string h = std::to_string(m / 60), rest = std::to_string(m % 60);
    return korean ? h + "시간 " + rest + "분 남음" : h + "h " + rest + "m left";
}
} // namespace

std::string runLabel(const AwakeState& state, bool korean) {
    std::string label = ownLabel(state, korean);
    if (state.cap > 0) {
        const std::string n = std::to_string(state.cap);
        label += korean ? " · 최대 " + n + "분" : " · at most " + n + " min";
    }
    return label;
}

std::string remaining(const AwakeState& state, TimePoint now, bool korean) {
    if (!state.active) return {};
    if (state.end == RunEnd::program) {
        std::string waits = korean ? state.subject + " 끝날 때까지" : "until " + state.subject + " ends";
        // A program run a policy cut short counts down as well.
        return state.until ? waits + ", " + timeLeft(*state.until, now, korean) : waits;
    }
    if (!state.until) return korean ? "계속" : "on";
    return timeLeft(*state.until, now, korean);
}

void beginAwake(AwakeState& state, int64_t minutes, TimePoint now) {
    state.active = true;
    state.duration = minutes;
    state.end = RunEnd::duration;
    state.subject.clear();
    state.until.reset();
    state.started = now;
    state.cap = 0;
    if (minutes <= 0) return;
    // An edited settings file can ask for more minutes than the clock can count.
    const auto room =
        now.time_since_epoch().count() >= 0 ? TimePoint::max() - now : TimePoint::duration::max();
    if (minutes >= std::chrono::duration_cast<std::chrono::minutes>(room).count())
        state.until = TimePoint::max();
    else
        state.until = now + std::chrono::minutes(minutes);
}

void beginAwakeUntil(AwakeState& state, ClockTime t, int64_t seconds, TimePoint now) {
    state.active = true;
    state.end = RunEnd::clockTime;
    state.subject = clockText(t);
    state.until = now + std::chrono::seconds(seconds);
    state.started = now;
    state.cap = 0;
}

void beginAwakeWhile(AwakeState& state, std::string program, TimePoint now) {
    state.active = true;
    state.end = RunEnd::program;
    state.subject = std::move(program);
    state.until.reset();
    state.started = now;
    state.cap = 0;
}

bool capAwake(AwakeState& state, int64_t maxMinutes) {
    if (!state.active || maxMinutes <= 0) return false;
    const TimePoint latest = state.started + std::chrono::minutes(maxMinutes);
    if (state.until && *state.until <= latest) return false;
    state.until = latest;
    state.cap = maxMinutes;
    return true;
}

void endAwake(AwakeState& state) {
    state.active = false;
    state.until.reset();
    state.end = RunEnd::duration;
    state.subject.clear();
    state.cap = 0;
}

AwakeTick awakeTick(const AwakeState& state, TimePoint now, bool stopLowBatt,
                    const std::function<bool()>& lowBattery, const std::function<bool()>& programEnded) {
    if (!state.active) return AwakeTick::none;
    if (state.until && now > *state.until) return AwakeTick::stop;
    if (state.end == RunEnd::program && programEnded && programEnded()) return AwakeTick::stop;
    if (stopLowBatt && lowBattery()) return AwakeTick::stop;
    return AwakeTick::refreshTip;
}

std::string awakeOnText(int64_t minutes, bool korean) {
    return std::string(korean ? "PC가 잠들지 않아요. " : "Your PC won't sleep. ") + durLabel(minutes, korean);
}

std::string awakeOnText(const AwakeState& state, bool korean) {
    return std::string(korean ? "PC가 잠들지 않아요. " : "Your PC won't sleep. ") + runLabel(state, korean);
}

std::string_view awakeOnTitle(bool korean) {
    return korean ? "깨어 있기 켜짐" : "Stay awake on";
}

std::string_view lowBatteryRefusalText(bool korean) {
    return korean ? "배터리가 20% 이하라 깨어 있기를 켜지 않았어요."
                  : "Battery is at 20% or less, so Stay awake was not turned on.";
}

std::string_view notAllowedText(bool korean) {
    return korean ? "조직에서 깨어 있기를 꺼 두었어요." : "Your organisation has turned Stay awake off.";
}

std::string displayHeldBackLogLine(int64_t limitSeconds) {
    return "화면 켜 두기 멈춤: Windows 정책의 입력 없는 시간 " + std::to_string(limitSeconds) + "초 지남";
}

std::string awakeOnLogLine(int64_t minutes, bool korean) {
    return "깨어 있기 켜짐 " + durLabel(minutes, korean);
}

std::string awakeOnLogLine(const AwakeState& state, bool korean) {
    return "깨어 있기 켜짐 " + runLabel(state, korean);
}

} // namespace tray
