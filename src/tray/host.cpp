#include "tray/host.h"

namespace tray {

HWND trayHwnd = nullptr;
HICON trayIcon = nullptr;

} // namespace tray
