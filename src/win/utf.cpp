/*
 * Converts between UTF-8 and UTF-16 one code point at a time, and counts and classifies code
 * points. nextCodePoint decodes for u16 and countCodePoints, and appendUtf8 encodes for fromUtf16;
 * both put U+FFFD in place of what is invalid, so malformed text does not stop a conversion. The
 * decoding loops end because nextCodePoint moves pos forward at each call.
 */
#include "win/utf.h"

namespace win {

namespace {
constexpr char32_t replacement = 0xFFFD;

bool isSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}
} // namespace

// pos must be below s.size(), since the first byte is read unchecked.
char32_t nextCodePoint(std::string_view s, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The lead byte gives the length and the smallest value that needs it. 0xC0 and 0xC1 could
    // only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so they end in the last
    // branch with stray continuation bytes.
    size_t len;
    char32_t cp, min;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4, cp = b0 & 0x07, min = 0x10000;
    else {
        ++pos;
        return replacement;
    }
    // Only the lead byte is skipped, so what follows is decoded afresh: E2 41 gives U+FFFD, then
    // "A".
    if (pos + len > s.size()) {
        ++pos;
        return replacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    for (size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < min || cp > 0x10FFFF || isSurrogate(cp)) {
        ++pos;
        return replacement;
    }
    pos += len;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || isSurrogate(cp)) cp = replacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t countCodePoints(std::string_view utf8) {
    size_t n = 0;
    for (size_t pos = 0; pos < utf8.size(); ++n) nextCodePoint(utf8, pos);
    return n;
}

std::optional<std::wstring> u16(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
    std::wstring out;
    // Enough for any input, as no sequence gives more units than it has bytes.
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(const wchar_t* buffer, size_t capacity) {
    size_t units = 0;
    while (units < capacity && buffer[units] != 0) ++units;
    // Three bytes per unit at most (a pair gives four for two), reserved up front: the text
    // may be a password, and a growing string would leave unwiped copies behind.
    std::string out;
    out.reserve(units * 3);
    for (size_t i = 0; i < units; ++i) {
        char32_t unit = static_cast<char16_t>(buffer[i]);
        // The bound keeps a high surrogate in the last place from reading past the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            char32_t low = static_cast<char16_t>(buffer[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit); // a lone surrogate turns into U+FFFD here
    }
    return out;
}

bool isWhiteSpace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

} // namespace win
