// The message a lock shows to whoever walks by: the text rules both its sources (the settings
// file, the policy) go through. No windows.h here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace store {

// Lengths in UTF-16 units, as an edit control and the registry count them.
constexpr size_t ownerMessageLimit = 120;
constexpr size_t policyMessageLimit = 200;

// Line breaks and tabs become spaces; other control characters and the bidirectional
// overrides and isolates are removed; spaces at either end are trimmed. Invalid UTF-8 becomes
// U+FFFD. An empty result means no message.
std::string cleanLockMessage(std::string_view utf8);

// The text cut to at most limit UTF-16 units on a whole code point (never half a surrogate
// pair), with any spaces the cut leaves at its end trimmed; cut says whether anything went.
struct CutText {
    std::string text;
    bool cut = false;
};
CutText cutToUnits(std::string_view utf8, size_t limit);

// Both: what a source's value shows, at most limit units.
CutText lockMessageOf(std::string_view utf8, size_t limit);

} // namespace store
