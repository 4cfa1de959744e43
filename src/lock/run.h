// The lock screen process: the order in which it comes up, and the loop that only the right
// password ends.
#pragma once

namespace lock {

// Runs the whole lock screen; returns after the right password.
void runLock();

} // namespace lock
