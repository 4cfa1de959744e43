// The user's language and name as the lock screen shows them. No windows.h here.
#pragma once
#include <string>
#include <string_view>

namespace lock {

// GetDateFormatEx pictures; the weekday and month names still come from the user's locale.
constexpr std::string_view koreanDatePicture = "M'월' d'일' dddd";
constexpr std::string_view englishDatePicture = "dddd, MMMM d";

inline std::string_view datePicture(bool korean) {
    return korean ? koreanDatePicture : englishDatePicture;
}

// The avatar's letter: the first code point of the trimmed name, upper-cased one-to-one,
// as UTF-8. Empty for an empty or blank name; the avatar then shows the glyph instead.
std::string avatarInitial(std::string_view userName);

} // namespace lock

namespace lock {

// Readers of the user's environment (each one Windows call into a fixed buffer).
// Hours and minutes in the user's own time format, without seconds or AM/PM marker.
std::string nowTime();
std::string nowDate(bool korean);
// The account's display name, else %USERNAME%, else empty.
std::string displayName();

} // namespace lock
