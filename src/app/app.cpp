#include "app/app.h"
#include "lock/session.h"
#include "store/password.h"

namespace app {

HINSTANCE hInst = nullptr;

void runMode(Mode mode) {
    switch (mode) {
    case Mode::preview: return; // the host's preview pane stays empty
    case Mode::tray: return;
    case Mode::lock:
        if (!store::hasPassword()) return; // the set-up dialog comes first once it exists
        lock::runLock();
        return;
    case Mode::config: return;
    }
}

} // namespace app
