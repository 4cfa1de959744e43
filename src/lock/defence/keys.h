// Key events that the keyboard hook hands to the lock window while another window holds
// the foreground, and the modifier state the hook keeps for them from the events it sees.
// No windows.h here.
#pragma once
#include <array>
#include <cstdint>

namespace lock {

// The Windows values read here (winuser.h).
constexpr unsigned vkShift = 0x10, vkControl = 0x11, vkMenu = 0x12, vkCapital = 0x14, vkLShift = 0xA0,
                   vkRShift = 0xA1, vkLControl = 0xA2, vkRControl = 0xA3, vkLMenu = 0xA4, vkRMenu = 0xA5,
                   vkPacket = 0xE7;

// Held modifier keys, left and right apart (AltGr arrives as left Ctrl with right Alt), and
// Caps Lock's toggle, which flips when the key goes down from up.
struct Modifiers {
    bool lShift = false, rShift = false, lCtrl = false, rCtrl = false, lAlt = false, rAlt = false;
    bool capsLock = false, capsDown = false;
    constexpr bool shift() const { return lShift || rShift; }
    constexpr bool ctrl() const { return lCtrl || rCtrl; }
    constexpr bool alt() const { return lAlt || rAlt; }
    bool operator==(const Modifiers&) const = default;
};

// Follows one key event; every other key leaves the state as it is.
void track(Modifiers& m, unsigned vk, bool down);

// The message that carries every key the hook hands over, posted to the lock's thread with the
// event packed into its two values (WM_APP + 10).
constexpr unsigned wmHookKey = 0x8000 + 10;

// One key event as the lock window receives it from the hook.
struct KeyEvent {
    unsigned vk = 0;
    unsigned scan = 0; // for VK_PACKET, the UTF-16 unit typed
    bool down = false;
    Modifiers mods;    // after this event
    bool operator==(const KeyEvent&) const = default;
};

// The event in the two values of a posted message, and back.
struct Packed {
    uint64_t wParam, lParam;
};
Packed pack(const KeyEvent& e);
KeyEvent unpack(uint64_t wParam, uint64_t lParam);

// The keyboard state array that ToUnicodeEx reads for these modifiers and Caps Lock.
std::array<uint8_t, 256> keyboardState(const Modifiers& m);

// Whether a key-down with these modifiers types a character: Alt without Ctrl makes a
// system key, which types nothing into the lock; AltGr (Ctrl with Alt) does type.
constexpr bool typesCharacter(const Modifiers& m) {
    return !m.alt() || m.ctrl();
}

} // namespace lock
