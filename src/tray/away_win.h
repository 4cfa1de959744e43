// Away detection on this machine: the session's idle time and the hot corner on the real
// cursor and monitors.
#pragma once

namespace tray {

// Seconds since the session's last keyboard or mouse input.
double idleSeconds();
// One corner tick on the real cursor and monitors; starts the fake lock after the dwell.
// True when a lock started (see lockNow).
bool checkCorner();
// Forgets a dwell in progress (the hot corner was turned off).
void resetCornerDwell();
// Runs the corner tick exactly while HotCorner is not 0; call after HotCorner changes.
void updateCornerTimer();

} // namespace tray
