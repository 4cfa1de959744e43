// Presses above the lock: a low-level mouse hook, on a thread of its own, that swallows every
// mouse press (and its release, and the wheel) on a window above the lock that is neither the
// lock's own nor one of Windows' assistive programs, and tells the guard of each press.
// Movement always passes. Never on the keyboard hook's thread: a slow mouse callback would
// hold up keys, and Windows removes a hook that answers late.
#pragma once
#include <windows.h>
#include <vector>
#include "lock/defence/shell.h"

namespace lock {

// Each swallowed press is posted to the window as message, with the pressed window's process
// id in wParam. Starting twice, or stopping without a start, does nothing.
void startPointer(HWND notify, UINT message, const Folders& folders);
// At each tick: the hook put in place again (Windows may have removed it), and the thread
// started again if it ended or could not be made.
void renewPointer();
void stopPointer();

// The windows a look found above the lock, just before the lock covers them again. A window
// that raises itself again may be back on top between the hook's look at the z-order and the
// press reaching a window, so a press inside one of them is swallowed for a second after, even
// where the lock is on top at the hook's look.
void contestPointer(const std::vector<HWND>& above);

// The window that a click at the point would reach: the first one down the z-order that is
// shown there and not click-through; none when there is none.
HWND windowAt(POINT pt);

} // namespace lock
