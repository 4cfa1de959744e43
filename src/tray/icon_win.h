// The notification-area icon itself: loaded, added, removed, its tooltip and balloons shown,
// through the shell.
#pragma once
#include <windows.h>
#include <string_view>

namespace tray {

// The icon at small-icon size from the executable's resources, else the stock one.
HICON loadTrayIcon();

// The shell's icon for trayHwnd, id 1; GUI thread only. Failures are not reported: a missing
// taskbar gets the icon at its next "TaskbarCreated".
// Adds the icon with the plain tooltip, also after the taskbar was re-created.
void addTray();
void removeTray();
// Shows tip as the tooltip, and a balloon when balloonText is not empty.
void setTip(std::string_view tip, std::string_view balloonText, std::string_view balloonTitle);

} // namespace tray
