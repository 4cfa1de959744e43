// Passwords in memory: how long one may be, and how its copies are wiped. No windows.h here.
#pragma once
#include <cstddef>
#include <string>

namespace win {

// The most UTF-16 units a password may have. The lock takes no more and the set-up dialog
// accepts no more, so every password the dialog saves can be typed at the lock.
constexpr size_t maxTyped = 127;

// Overwrites the whole text before emptying it, so the secret does not stay in memory.
void wipe(std::wstring& text);
void wipe(std::string& text);

} // namespace win
