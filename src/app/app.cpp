#include "app/app.h"

namespace app {

HINSTANCE hInst = nullptr;

void runMode(Mode mode) {
    switch (mode) {
    case Mode::preview: return; // the host's preview pane stays empty
    case Mode::tray: return;
    case Mode::lock: return;
    case Mode::config: return;
    }
}

} // namespace app
