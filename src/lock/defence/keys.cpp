#include "lock/defence/keys.h"

namespace lock {

void track(Modifiers& m, unsigned vk, bool down) {
    switch (vk) {
    case vkShift: // injected without a side: counted as the left one
    case vkLShift: m.lShift = down; break;
    case vkRShift: m.rShift = down; break;
    case vkControl:
    case vkLControl: m.lCtrl = down; break;
    case vkRControl: m.rCtrl = down; break;
    case vkMenu:
    case vkLMenu: m.lAlt = down; break;
    case vkRMenu: m.rAlt = down; break;
    case vkCapital:
        if (down && !m.capsDown) m.capsLock = !m.capsLock;
        m.capsDown = down;
        break;
    }
}

namespace {
uint64_t modifierBits(const Modifiers& m) {
    return uint64_t(m.lShift) | uint64_t(m.rShift) << 1 | uint64_t(m.lCtrl) << 2 | uint64_t(m.rCtrl) << 3 |
           uint64_t(m.lAlt) << 4 | uint64_t(m.rAlt) << 5 | uint64_t(m.capsLock) << 6 | uint64_t(m.capsDown) << 7;
}
} // namespace

Packed pack(const KeyEvent& e) {
    return {uint64_t(e.vk & 0xFF) | uint64_t(e.scan & 0xFFFF) << 8 | uint64_t(e.down) << 24, modifierBits(e.mods)};
}

KeyEvent unpack(uint64_t wParam, uint64_t lParam) {
    KeyEvent e;
    e.vk = unsigned(wParam & 0xFF);
    e.scan = unsigned(wParam >> 8 & 0xFFFF);
    e.down = (wParam >> 24 & 1) != 0;
    e.mods = {.lShift = (lParam & 1) != 0,
              .rShift = (lParam & 2) != 0,
              .lCtrl = (lParam & 4) != 0,
              .rCtrl = (lParam & 8) != 0,
              .lAlt = (lParam & 16) != 0,
              .rAlt = (lParam & 32) != 0,
              .capsLock = (lParam & 64) != 0,
              .capsDown = (lParam & 128) != 0};
    return e;
}

std::array<uint8_t, 256> keyboardState(const Modifiers& m) {
    std::array<uint8_t, 256> s{};
    constexpr uint8_t held = 0x80, toggled = 0x01;
    auto set = [&](unsigned vk, bool on) {
        if (on) s[vk] = held;
    };
    set(vkLShift, m.lShift);
    set(vkRShift, m.rShift);
    set(vkShift, m.shift());
    set(vkLControl, m.lCtrl);
    set(vkRControl, m.rCtrl);
    set(vkControl, m.ctrl());
    set(vkLMenu, m.lAlt);
    set(vkRMenu, m.rAlt);
    set(vkMenu, m.alt());
    if (m.capsLock) s[vkCapital] = toggled;
    return s;
}

} // namespace lock
