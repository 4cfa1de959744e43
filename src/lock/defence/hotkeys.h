// The accessibility hot keys that Windows acts on itself, with no Windows key for the hook to
// swallow: Shift pressed five times, Right Shift held, Num Lock held, Left Alt+Left Shift with
// Print Screen or Num Lock. Each opens a dialog with links into Settings. Their hot keys are
// off while the lock shows, without saving, and put back after it. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>

namespace lock {

enum class HotKey { stickyKeys, filterKeys, toggleKeys, highContrast, mouseKeys };
constexpr int hotKeyCount = 5;
// The *_HOTKEYACTIVE flag, the same bit for each of them (winuser.h).
constexpr uint32_t hotKeyActive = 0x4;

// The flags with the hot key off, or none when it is off already (nothing to change). The
// feature itself stays as the owner has it.
constexpr std::optional<uint32_t> hotKeyOff(uint32_t flags) {
    if (!(flags & hotKeyActive)) return std::nullopt;
    return flags & ~hotKeyActive;
}
// The kinds turned off, one bit each in HotKey's order, as the watcher receives them.
constexpr unsigned hotKeyBit(HotKey k) {
    return 1u << static_cast<unsigned>(k);
}
constexpr unsigned allHotKeys = (1u << hotKeyCount) - 1;

// The kinds whose hot key is on now; nothing changes.
unsigned hotKeysOn();
// Turns the hot keys off; the kinds it turned off.
unsigned hotKeysOff();
// Puts the hot keys of these kinds back on.
void hotKeysBack(unsigned kinds);

} // namespace lock
