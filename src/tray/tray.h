// The tray controller process: single instance, hidden window, icon, hot keys and timers.
#pragma once

namespace tray {

// Runs the tray controller until Quit (or returns at once when another one runs).
void runTray();

} // namespace tray
