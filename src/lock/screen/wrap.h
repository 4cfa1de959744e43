// The owner's message broken into the lines the lock draws: at most two within a width, the
// second ending in "…" when the rest does not fit. Widths come from the caller, which measures
// as it draws. No windows.h here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lock {

constexpr wchar_t ellipsis = L'\u2026';

// Whether a line may break before text[i]: never inside a surrogate pair, before a combining
// mark, a variation selector, a skin tone or a zero-width joiner, nor after the joiner.
bool breakBefore(std::wstring_view text, size_t i);

// Lines break at a space where one fits in the line's second half, else between two
// characters; a single character wider than the width still has a line of its own. widthOf(line) is a line's drawn width.
// Text without any character gives no line.
template <class WidthOf>
std::vector<std::wstring> wrapLines(std::wstring_view text, int width, int maxLines, WidthOf widthOf);

// -- the template's body

namespace wrapping {
std::wstring_view trimmed(std::wstring_view s);
std::vector<size_t> breaks(std::wstring_view text); // every break position after 0, text.size() last
} // namespace wrapping

template <class WidthOf>
std::vector<std::wstring> wrapLines(std::wstring_view text, int width, int maxLines, WidthOf widthOf) {
    std::vector<std::wstring> lines;
    std::wstring_view rest = wrapping::trimmed(text);
    while (!rest.empty() && static_cast<int>(lines.size()) < maxLines) {
        const bool last = static_cast<int>(lines.size()) + 1 == maxLines;
        if (widthOf(std::wstring(rest)) <= width) {
            lines.emplace_back(rest);
            break;
        }
        const std::vector<size_t> at = wrapping::breaks(rest);
        // The longest start of rest that fits, with the ellipsis on the last line: widths grow
        // with length, so a binary search over the break positions finds it.
        const auto fits = [&](size_t end) {
            std::wstring line(wrapping::trimmed(rest.substr(0, end)));
            if (last) line += ellipsis;
            return widthOf(line) <= width;
        };
        size_t lo = 0, hi = at.size(); // at[lo - 1] fits (none when lo is 0); at[hi] does not
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (fits(at[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        size_t end = lo > 0 ? at[lo - 1] : at.front(); // at least one character
        if (last) {
            lines.emplace_back(std::wstring(wrapping::trimmed(rest.substr(0, end))) + ellipsis);
            break;
        }
        // The word the line ends in goes whole to the next, unless that leaves the line less
        // than half full (a long address, a number without spaces).
        if (const size_t space = rest.substr(0, end + 1).find_last_of(L' ');
            space != std::wstring_view::npos && space > 0 && space >= end / 2)
            end = space;
        lines.emplace_back(wrapping::trimmed(rest.substr(0, end)));
        rest = wrapping::trimmed(rest.substr(end));
    }
    return lines;
}

} // namespace lock
