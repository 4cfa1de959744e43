// Unicode case mapping from the character database, independent of the user's locale.
#pragma once
#include <string>
#include <string_view>

namespace win {

// Full lower case of UTF-8 text (U+0130 becomes "i" and U+0307).
std::string toLower(std::string_view utf8);
// Simple one-to-one upper case of one code point; unchanged when it has none.
char32_t toUpper(char32_t cp);

} // namespace win
