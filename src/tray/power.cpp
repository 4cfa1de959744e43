#include "tray/power.h"
#include <windows.h>
#include "store/log.h"
#include "store/settings.h"
#include "tray/icon.h"
#include "tray/notify.h"
#include "win/instance.h"

namespace tray {

AwakeState awakeState;

bool batteryLow() {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return batteryLow(std::nullopt);
    return batteryLow(PowerStatus{status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent});
}

void applyPower() {
    const auto& s = store::traySettings;
    SetThreadExecutionState(powerRequest(awakeState.active, s.AwakeDisplay, s.IdleMinutes));
}

void startAwake(int64_t minutes) {
    const bool korean = win::korean;
    if (store::traySettings.StopLowBatt && batteryLow()) {
        setTip(lowBatteryRefusalText(korean), lowBatteryRefusalTitle);
        return;
    }
    beginAwake(awakeState, minutes, steadyNow());
    store::wlog(awakeOnLogLine(minutes, korean));
    applyPower();
    setTip(awakeOnText(minutes, korean), awakeOnTitle(korean));
}

void stopAwake() {
    endAwake(awakeState);
    store::wlog(awakeOffLogLine);
    applyPower();
    setTip({}, {});
}

} // namespace tray
