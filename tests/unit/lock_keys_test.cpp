// What the keys the hook hands to the lock window carry, and what they type.
#include <gtest/gtest.h>
#include <windows.h>
#include "lock/defence/keys.h"
#include "lock/window.h"

namespace {

TEST(HookKeys, ModifiersFollowTheEventsAndSurviveThePost) {
    lock::Modifiers m;
    lock::track(m, VK_LSHIFT, true);
    lock::track(m, 'A', true); // no modifier: no change
    EXPECT_TRUE(m.shift());
    lock::track(m, VK_RSHIFT, true);
    lock::track(m, VK_LSHIFT, false);
    EXPECT_TRUE(m.shift()) << "the right Shift is still held";
    lock::track(m, VK_RSHIFT, false);
    EXPECT_FALSE(m.shift());
    // AltGr: left Ctrl and right Alt; injected keys without a side count as the left one.
    lock::track(m, VK_LCONTROL, true);
    lock::track(m, VK_RMENU, true);
    EXPECT_TRUE(m.ctrl() && m.alt());
    EXPECT_TRUE(lock::typesCharacter(m));
    lock::track(m, VK_LCONTROL, false);
    EXPECT_FALSE(lock::typesCharacter(m)) << "Alt alone makes a system key";
    lock::track(m, VK_RMENU, false);
    lock::track(m, VK_SHIFT, true);
    EXPECT_TRUE(m.lShift);
    // Caps Lock flips when it goes down, not while it repeats nor when it goes up.
    for (bool down : {true, true, true, false}) lock::track(m, VK_CAPITAL, down);
    EXPECT_TRUE(m.capsLock);
    lock::track(m, VK_CAPITAL, true);
    lock::track(m, VK_CAPITAL, false);
    EXPECT_FALSE(m.capsLock);
    lock::track(m, VK_CAPITAL, true);

    const lock::KeyEvent events[] = {
        {.vk = 'A', .scan = 0x1E, .down = true, .mods = m},
        {.vk = VK_PACKET, .scan = 0xD55C, .down = true, .mods = {}}, // a Hangul syllable
        {.vk = 0xFF, .scan = 0xFFFF, .down = false, .mods = {true, true, true, true, true, true, true, true}},
    };
    for (const lock::KeyEvent& e : events) {
        const lock::Packed p = lock::pack(e);
        EXPECT_EQ(lock::unpack(p.wParam, p.lParam), e) << e.vk;
    }
}

TEST(HookKeys, KeyboardStateForTheLayout) {
    const auto plain = lock::keyboardState({});
    for (uint8_t b : plain) EXPECT_EQ(b, 0);
    const auto s = lock::keyboardState({.rShift = true, .lCtrl = true, .rAlt = true, .capsLock = true});
    EXPECT_EQ(s[VK_SHIFT], 0x80);
    EXPECT_EQ(s[VK_RSHIFT], 0x80);
    EXPECT_EQ(s[VK_LSHIFT], 0);
    EXPECT_EQ(s[VK_CONTROL], 0x80);
    EXPECT_EQ(s[VK_MENU], 0x80);
    EXPECT_EQ(s[VK_RMENU], 0x80);
    EXPECT_EQ(s[VK_CAPITAL], 0x01); // toggled, not held
}

// Through the US layout, as a user of it types into any window.
TEST(HookKeys, WhatAKeyTypes) {
    const HKL us = LoadKeyboardLayoutW(L"00000409", 0);
    ASSERT_NE(us, nullptr);
    const lock::Modifiers none{}, shift{.lShift = true}, ctrl{.lCtrl = true}, alt{.lAlt = true};
    const struct Case {
        const char* what;
        unsigned vk;
        lock::Modifiers mods;
        bool caps;
        std::wstring typed;
    } cases[] = {
        {"a", 'A', none, false, L"a"},
        {"Shift+a", 'A', shift, false, L"A"},
        {"Caps Lock, a", 'A', none, true, L"A"},
        {"Caps Lock, Shift+a", 'A', shift, true, L"a"},
        {"1", '1', none, false, L"1"},
        {"Shift+1", '1', shift, false, L"!"},
        {"Caps Lock, 1: digits stay", '1', none, true, L"1"},
        {"comma", VK_OEM_COMMA, none, false, L","},
        {"Shift+slash", VK_OEM_2, shift, false, L"?"},
        {"space", VK_SPACE, none, false, L" "},
        {"F5 types nothing", VK_F5, none, false, L""},
        {"Shift alone types nothing", VK_LSHIFT, shift, false, L""},
        {"Alt+a types nothing", 'A', alt, false, L""},
        {"Ctrl+a is a control character", 'A', ctrl, false, std::wstring(1, wchar_t(1))},
    };
    for (const Case& c : cases) {
        const UINT scan = MapVirtualKeyExW(c.vk, MAPVK_VK_TO_VSC, us);
        lock::Modifiers mods = c.mods;
        mods.capsLock = c.caps;
        EXPECT_EQ(lock::typedBy({.vk = c.vk, .scan = scan, .down = true, .mods = mods}, us), c.typed) << c.what;
    }
    // Injected characters come as they are, whatever the modifiers; a key-up types nothing.
    EXPECT_EQ(lock::typedBy({.vk = VK_PACKET, .scan = 0xD55C, .down = true, .mods = alt}, us), L"\xD55C");
    EXPECT_EQ(lock::typedBy({.vk = 'A', .scan = 0x1E, .down = false, .mods = {}}, us), L"");
}

// A dead key types nothing and composes with the next key, as the same keys would in the set-up
// dialog's fields: the layout's own state, kept by the thread between the two calls.
TEST(HookKeys, DeadKeysComposeWithTheNextKey) {
    const HKL fr = LoadKeyboardLayoutW(L"0000040C", 0), intl = LoadKeyboardLayoutW(L"00020409", 0);
    const auto typed = [](HKL layout, unsigned vk, lock::Modifiers mods = {}) {
        const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout);
        return lock::typedBy({.vk = vk, .scan = scan, .down = true, .mods = mods}, layout);
    };
    // Wine translates through the X server's keyboard whatever layout is named.
    if (!fr || typed(fr, VK_OEM_1) != L"$") GTEST_SKIP() << "the French layout is not available here";
    const lock::Modifiers shift{.lShift = true};
    const struct Case {
        const char* what;
        HKL layout;
        unsigned dead, next;
        lock::Modifiers nextMods;
        std::wstring typed;
    } cases[] = {
        {"French ^ then e", fr, VK_OEM_6, 'E', {}, L"\u00EA"},
        {"French ^ then Shift+e", fr, VK_OEM_6, 'E', shift, L"\u00CA"},
        {"French ^ then space", fr, VK_OEM_6, VK_SPACE, {}, L"^"},
        {"French ^ then z: both", fr, VK_OEM_6, 'Z', {}, L"^z"},
        {"US-International ' then e", intl, VK_OEM_7, 'E', {}, L"\u00E9"},
        {"US-International ' then space", intl, VK_OEM_7, VK_SPACE, {}, L"'"},
    };
    for (const Case& c : cases) {
        if (!c.layout) continue;
        EXPECT_EQ(typed(c.layout, c.dead), L"") << c.what << ": the dead key alone";
        EXPECT_EQ(typed(c.layout, c.next, c.nextMods), c.typed) << c.what;
    }
}

} // namespace
