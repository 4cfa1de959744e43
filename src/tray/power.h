// Stay awake on this machine: the tray's run, the power request Windows gets and the
// battery rule on the real power status.
#pragma once
#include <cstdint>
#include "tray/awake.h"

namespace tray {

// The tray controller's own stay-awake run, on its GUI thread only.
extern AwakeState awakeState;

// Starts a run (minutes <= 0: no deadline) unless the battery rule refuses it with a balloon.
void startAwake(int64_t minutes);
void stopAwake();
// Tells Windows what to keep on now. The request belongs to the calling thread, so this
// runs on the GUI thread only.
void applyPower();
// The battery rule on the machine's power status.
bool batteryLow();

} // namespace tray
