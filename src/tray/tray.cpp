#include "tray/tray.h"

namespace tray {

void runTray() {}

} // namespace tray
