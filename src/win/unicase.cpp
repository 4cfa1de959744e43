/*
 * Maps letter case by binary search over sorted runs of code points that share one offset; toLower
 * decodes, maps and re-encodes UTF-8, toUpper maps a single code point.
 */
#include "win/unicase.h"
#include "win/utf.h"
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace win {

namespace {
// Covers first, first + stride and so on up to last.
struct CaseRun {
    char32_t first, last;
    int32_t delta;
    uint8_t stride;
};
#include "win/unicase_table.inc"

template <size_t N> char32_t mapWith(const CaseRun (&runs)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(runs), std::end(runs), cp,
                               [](char32_t c, const CaseRun& r) { return c < r.first; });
    if (it == std::begin(runs)) return cp;
    const CaseRun& r = *std::prev(it);
    // In a run from 0x100 with stride 2, 0x102 is shifted by delta but 0x101 comes back unchanged.
    if (cp > r.last || (cp - r.first) % r.stride != 0) return cp;
    return static_cast<char32_t>(static_cast<int32_t>(cp) + r.delta);
}
} // namespace

std::string toLower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, pos);
        if (cp == 0x0130) { // the only unconditional one-to-many lower-case mapping
            out += 'i';
            appendUtf8(out, 0x0307);
            continue;
        }
        appendUtf8(out, mapWith(lowerRuns, cp));
    }
    return out;
}

char32_t toUpper(char32_t cp) {
    return mapWith(upperRuns, cp);
}

} // namespace win
