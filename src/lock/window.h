// The lock windows' procedure: keys, characters and clicks into the lock state, the
// password check, and the once-a-second stay-on-top tick.
#pragma once
#include <windows.h>
#include <string>
#include "lock/defence/keys.h"

namespace lock {

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What a key from the hook types, through the keyboard layout and the modifiers it carries:
// the same as the key would type into a window (none for a dead key, a key-up or Alt).
std::wstring typedBy(const KeyEvent& key, HKL layout);

// A key from the hook, posted to the lock's thread (wmHookKey): handled as typed, with the
// characters the layout in use gives it.
void onHookKey(const KeyEvent& key);

// Reads the password record as the lock starts (on a thread of its own), so that a file out
// of reach later does not turn the right password into a wrong one.
void rememberPassword();

} // namespace lock
