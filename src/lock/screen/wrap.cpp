#include "lock/screen/wrap.h"

namespace lock {

namespace {

bool lowSurrogate(wchar_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// The code point that starts at i (a pair read whole).
char32_t at(std::wstring_view s, size_t i) {
    const wchar_t u = s[i];
    if ((u & 0xFC00) == 0xD800 && i + 1 < s.size() && lowSurrogate(s[i + 1]))
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    return u;
}

bool joinsBefore(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

bool breakBefore(std::wstring_view text, size_t i) {
    if (i == 0 || i >= text.size()) return false;
    if (lowSurrogate(text[i])) return false;
    if (joinsBefore(at(text, i))) return false;
    return text[i - 1] != 0x200D;
}

namespace wrapping {

std::wstring_view trimmed(std::wstring_view s) {
    while (!s.empty() && s.front() == L' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == L' ') s.remove_suffix(1);
    return s;
}

std::vector<size_t> breaks(std::wstring_view text) {
    std::vector<size_t> out;
    for (size_t i = 1; i < text.size(); ++i)
        if (breakBefore(text, i)) out.push_back(i);
    out.push_back(text.size());
    return out;
}

} // namespace wrapping

} // namespace lock
