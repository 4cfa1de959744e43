// Text conversion between the program's UTF-8 and Windows' UTF-16. No windows.h here.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace win {

// UTF-8 to NUL-terminated UTF-16 for a Windows string argument. Text holding a NUL
// byte has no such form, hence nullopt. Invalid UTF-8 becomes U+FFFD.
std::optional<std::wstring> u16(std::string_view utf8);

// A buffer Windows filled: read up to its first NUL unit or to its end. Surrogate
// pairs are joined; a lone surrogate becomes U+FFFD. The result never reallocates while it
// is built, so converting a secret leaves no stray copy.
std::string fromUtf16(const wchar_t* buffer, size_t capacity);
inline std::string fromUtf16(std::wstring_view text) {
    return fromUtf16(text.data(), text.size());
}

// Decodes one code point at pos and advances pos; invalid or truncated sequences
// yield U+FFFD and advance by one byte.
char32_t nextCodePoint(std::string_view utf8, size_t& pos);
void appendUtf8(std::string& out, char32_t cp);
size_t countCodePoints(std::string_view utf8);
// Unicode's White_Space property.
bool isWhiteSpace(char32_t cp);

} // namespace win
