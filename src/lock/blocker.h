// The lock screen's keyboard hook, on a thread of its own, and which key events it
// swallows. No windows.h here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "lock/keys.h"

namespace lock {

// The Windows values the rule reads (winuser.h).
constexpr unsigned vkTab = 0x09, vkEscape = 0x1B, vkSnapshot = 0x2C, vkLWin = 0x5B, vkRWin = 0x5C, vkF4 = 0x73;
constexpr unsigned llkhfAltDown = 0x20;
constexpr unsigned wmSysKeyDown = 0x0104, wmSysKeyUp = 0x0105;

// Alt held at the event: Wine never sets LLKHF_ALTDOWN, but sends Alt chords as system keys.
constexpr bool altHeld(unsigned flags, unsigned message) {
    return (flags & llkhfAltDown) != 0 || message == wmSysKeyDown || message == wmSysKeyUp;
}

// True for the Windows keys, Alt+Tab, Alt+Esc, Alt+F4, Ctrl+Esc (either Ctrl, with or
// without Shift) and Print Screen (which opens the snipping overlay over every window on
// Windows 11, and with Left Alt and Left Shift the high-contrast hot key), key-down and
// key-up alike; everything else reaches the lock window.
constexpr bool swallowKey(unsigned vkCode, bool altDown, bool ctrlDown) {
    if (vkCode == vkLWin || vkCode == vkRWin || vkCode == vkSnapshot) return true;
    if (altDown && (vkCode == vkTab || vkCode == vkEscape || vkCode == vkF4)) return true;
    return ctrlDown && vkCode == vkEscape;
}

// While another program's window holds the foreground, the keys typed "into the lock" would
// reach it behind the lock: then every key event is swallowed, and those the lock window
// would have received are handed to it instead. Caps Lock alone still reaches the system,
// which types nothing with it but keeps its toggle (and its light) as the user set it.
struct HookAnswer {
    bool swallow = false;
    bool forward = false; // post it to the lock window
};
constexpr HookAnswer answerKey(bool lockInForeground, unsigned vkCode, bool altDown, bool ctrlDown, bool down) {
    const bool blocked = swallowKey(vkCode, altDown, ctrlDown);
    return {.swallow = blocked || (!lockInForeground && vkCode != vkCapital),
            .forward = !lockInForeground && !blocked && down};
}

// The hook's answer times as the bench reads them.
struct HookTimes {
    size_t answers = 0;
    uint32_t maxMicros = 0, p99Micros = 0; // in the unit recorded
};
HookTimes summarize(std::vector<uint32_t> samples);

// The hook's thread. startBlocker returns whether the hook is installed; capsLock is Caps
// Lock's toggle as the lock's thread sees it at the start. renewBlocker, on
// every tick, installs the hook afresh and then removes the old one (Windows removes a hook
// that answered late without telling), or starts the thread if none could be made.
// stopBlocker removes it and ends the thread.
bool startBlocker(bool capsLock);
bool blockerInstalled();
// Key events the hook has seen, of any kind: the user's input, for the guard.
unsigned long keysSeen();
void renewBlocker();
void stopBlocker();
// The window that receives the keys the hook hands over (wmHookKey), or none.
void setKeyTarget(void* hwnd);
// The lock's own view of the foreground, for the hook. A key passed while the flag is wrongly
// set goes to another window; one swallowed while it is wrongly clear still reaches the lock.
// So it is cleared at once (the lock's deactivation, a foreground change seen by the hook's
// thread) and set only by the lock's tick once the lock has held the foreground for a whole
// tick. The hook is in place before the first window shows, so until then every key typed
// into the lock comes through it, in order.
void noteForeground(bool lockHasIt);

} // namespace lock
