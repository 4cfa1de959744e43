// The lock screen's keyboard hook, on a thread of its own, and which key events it
// swallows. No windows.h here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lock {

// The Windows values the rule reads (winuser.h).
constexpr unsigned vkTab = 0x09, vkEscape = 0x1B, vkLWin = 0x5B, vkRWin = 0x5C, vkF4 = 0x73;
constexpr unsigned llkhfAltDown = 0x20;
constexpr unsigned wmSysKeyDown = 0x0104, wmSysKeyUp = 0x0105;

// Alt held at the event: Wine never sets LLKHF_ALTDOWN, but sends Alt chords as system keys.
constexpr bool altHeld(unsigned flags, unsigned message) {
    return (flags & llkhfAltDown) != 0 || message == wmSysKeyDown || message == wmSysKeyUp;
}

// True for the Windows keys, Alt+Tab, Alt+Esc, Alt+F4 and Ctrl+Esc (either Ctrl, with or
// without Shift), key-down and key-up alike; everything else reaches the lock window.
constexpr bool swallowKey(unsigned vkCode, bool altDown, bool ctrlDown) {
    if (vkCode == vkLWin || vkCode == vkRWin) return true;
    if (altDown && (vkCode == vkTab || vkCode == vkEscape || vkCode == vkF4)) return true;
    return ctrlDown && vkCode == vkEscape;
}

// While another program's window holds the foreground, the keys typed "into the lock" would
// reach it behind the lock: then every key event is swallowed.
constexpr bool swallowEvent(bool lockInForeground, unsigned vkCode, bool altDown, bool ctrlDown) {
    return !lockInForeground || swallowKey(vkCode, altDown, ctrlDown);
}

// The hook's answer times as the bench reads them.
struct HookTimes {
    size_t answers = 0;
    uint32_t maxMicros = 0, p99Micros = 0; // in the unit recorded
};
HookTimes summarize(std::vector<uint32_t> samples);

// The hook's thread. startBlocker returns whether the hook is installed; retryBlocker has it
// tried again while it is not (with a new thread if none could be made); stopBlocker
// removes it and ends the thread.
bool startBlocker();
bool blockerInstalled();
void retryBlocker();
void stopBlocker();

} // namespace lock
