// The lock windows' procedure: keys, characters and clicks into the lock state, the
// password check, the once-a-second tick, and the end after the right password. The lock
// state and the user's name live here.
#pragma once
#include <windows.h>
#include <string>
#include <string_view>
#include "lock/defence/keys.h"
#include "lock/prompt/prompt.h"

namespace lock {

extern LockState state;
extern std::string userName;

// Answered with the number of ticks the guard has looked at (for tests).
constexpr UINT wmGuardTicks = WM_APP + 12;
// Posted to itself by a lock window that lost the foreground: the guard looks.
constexpr UINT wmGuardLook = WM_APP + 13;

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What a key from the hook types, through the keyboard layout and the modifiers it carries:
// the same as the key would type into a window (none for a dead key, a key-up or Alt).
std::wstring typedBy(const KeyEvent& key, HKL layout);

// A key from the hook, taken by the lock's loop: handled as typed, with the characters the
// layout in use gives it.
void onHookKey(const KeyEvent& key);

// Reads the password record as the lock starts (on a thread of its own), so that a file out
// of reach later does not turn the right password into a wrong one.
void rememberPassword();

// The line shown while the keyboard hook is missing.
std::string_view hookFailureText();
// The line that asks to click the lock first, while a window the hook is blind to holds the
// keys; shown over the prompt, and taken away again.
std::string_view clickFirstText(bool korean);
void showClickFirst(bool on);

// Once every window has been shown: the primary's texts are drawn from now on (the first frame
// is the background alone).
void showTexts();

// The right password was typed: the hook, the guard and the watcher end, the windows go, and
// the loop ends (passwordAccepted).
void unlockAndQuit();
bool passwordAccepted();

} // namespace lock
