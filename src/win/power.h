// What this thread asks Windows to keep on, and whether the user is presenting. The lock
// screen and the tray both ask through here. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>

namespace win {

// EXECUTION_STATE bits.
constexpr uint32_t esContinuous = 0x80000000;
constexpr uint32_t esSystemRequired = 0x00000001;
constexpr uint32_t esDisplayRequired = 0x00000002;

// The lock screen's own request: the system always, so that the work left running under it
// goes on; the display unless the owner lets the power plan turn it off.
constexpr uint32_t lockPowerRequest(bool displayMayTurnOff) {
    return esContinuous | esSystemRequired | (displayMayTurnOff ? 0 : esDisplayRequired);
}

// SetThreadExecutionState: the request belongs to the calling thread and lapses with it.
void requestPower(uint32_t request);

// SHQueryUserNotificationState's answer (QUERY_USER_NOTIFICATION_STATE); nullopt when the
// query fails.
std::optional<int> userNotificationState();

} // namespace win
