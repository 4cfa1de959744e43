#include "store/lockmessage.h"
#include "win/utf.h"

namespace store {

namespace {

bool lineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// The bidirectional embeddings, overrides and isolates: a message could turn the lock's other
// texts around with them.
bool bidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void trimEnd(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

} // namespace

std::string cleanLockMessage(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t c = win::nextCodePoint(utf8, pos);
        // CR LF is one line break, one space.
        if (c == U'\r' && pos < utf8.size() && utf8[pos] == '\n') ++pos;
        if (lineBreak(c))
            c = U' ';
        else if (control(c) || bidiControl(c))
            continue;
        if (c == U' ' && out.empty()) continue; // leading spaces
        win::appendUtf8(out, c);
    }
    trimEnd(out);
    return out;
}

CutText cutToUnits(std::string_view utf8, size_t limit) {
    CutText r;
    size_t units = 0;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t at = pos;
        const char32_t c = win::nextCodePoint(utf8, pos);
        units += c >= 0x10000 ? 2 : 1;
        if (units > limit) {
            r.text.assign(utf8.substr(0, at));
            r.cut = true;
            trimEnd(r.text);
            return r;
        }
    }
    r.text.assign(utf8);
    return r;
}

CutText lockMessageOf(std::string_view utf8, size_t limit) {
    return cutToUnits(cleanLockMessage(utf8), limit);
}

} // namespace store
