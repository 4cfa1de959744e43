// The lock's message: its text rules and where its lines break.
#include <gtest/gtest.h>
#include "store/lockmessage.h"

namespace {

TEST(LockMessageText, Rules) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Back at 3 pm", "Back at 3 pm"},
        {"  Back at 3 pm  ", "Back at 3 pm"},
        {"Build running,\r\ndon't touch", "Build running, don't touch"}, // CR LF: one space
        {"a\nb\rc\td\u2028e\u2029f\u0085g", "a b c d e f g"},
        {"a\x01\x1F\x7F\u0080\u009Fb", "ab"},
        {"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069", "abcdefgh"},
        {"\u200F\u200E keep", "\u200F\u200E keep"}, // the marks alone turn nothing around
        {" \r\n\t \u202E ", ""},
        {"", ""},
        {"\t곧 돌아옵니다 · 010-1234-5678\n", "곧 돌아옵니다 · 010-1234-5678"},
        {"会議中です", "会議中です"},
        {"\xF0\x9F\x93\x9E call me \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x93\x9E call me \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(store::cleanLockMessage(c.in), c.out) << c.in;
}

TEST(LockMessageText, CutOnAWholeCharacter) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    const struct {
        std::string in;
        size_t limit;
        std::string out;
        bool cut;
    } cases[] = {
        {std::string(120, 'a'), 120, std::string(120, 'a'), false},
        {std::string(121, 'a'), 120, std::string(120, 'a'), true},
        {std::string(119, 'a') + emoji, 120, std::string(119, 'a'), true},
        {std::string(118, 'a') + emoji, 120, std::string(118, 'a') + emoji, false},
        {std::string(200, 'a') + emoji, 200, std::string(200, 'a'), true},
        {"가나다라", 3, "가나다", true},
        {"ab cd", 3, "ab", true}, // no space left at the end
    };
    for (const auto& c : cases) {
        const store::CutText r = store::cutToUnits(c.in, c.limit);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_EQ(r.cut, c.cut) << c.in;
    }
}

} // namespace

#include "lock/screen/wrap.h"

namespace {

// Ten pixels a unit, twenty for a wide (CJK, Hangul, emoji) character: what a font gives, roughly.
int widthOf(const std::wstring& s) {
    int w = 0;
    for (wchar_t u : s) w += (u & 0xFC00) == 0xDC00 ? 0 : (u >= 0x2E80 ? 20 : 10);
    return w;
}

TEST(LockMessageLines, TwoLinesAtMostTheSecondEndingInAnEllipsis) {
    using L = std::vector<std::wstring>;
    const struct {
        const wchar_t* text;
        int width;
        L lines;
    } cases[] = {
        {L"Back at 3 pm", 200, {L"Back at 3 pm"}},
        {L"Back at 3 pm", 120, {L"Back at 3 pm"}}, // exactly the width
        {L"Build running, don't touch", 150, {L"Build running,", L"don't touch"}},
        {L"Build running, don't touch it please", 150, {L"Build running,", L"don't touch it…"}},
        {L"averyveryverylongword", 100, {L"averyveryv", L"erylongwo…"}},
        {L"ab averyveryverylongword", 100, {L"ab averyve", L"ryverylon…"}}, // the space too early
        {L"곧 돌아옵니다 잠시만 기다려 주세요", 150, {L"곧 돌아옵니다", L"잠시만 기다려…"}},
        {L"会議中です。戻りは三時です。", 100, {L"会議中です", L"。戻りは…"}},
        // An emoji pair, a skin tone and a joined family are never split.
        {L"ab\U0001F44D\U0001F3FDcd", 50, {L"ab", L"\U0001F44D\U0001F3FD…"}},
        {L"\U0001F468\u200D\U0001F469\u200D\U0001F467 x", 30, {L"\U0001F468\u200D\U0001F469\u200D\U0001F467", L"x"}},
        {L"W", 5, {L"W"}}, // one character wider than the width
        {L"   ", 100, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(lock::wrapLines(c.text, c.width, 2, widthOf), c.lines) << c.text;
    for (const auto& c : cases)
        for (const std::wstring& line : lock::wrapLines(c.text, c.width, 2, widthOf))
            if (lock::wrapping::breaks(line).size() > 1) { // more than one character
                EXPECT_LE(widthOf(line), c.width) << c.text;
            }
}

// The longest text there can be: the policy's 200 units, on a 1024x768 screen's width.
TEST(LockMessageLines, TheLongestMessageEndsInAnEllipsis) {
    std::wstring text;
    while (text.size() < 200) text += L"잠금 ";
    const auto lines = lock::wrapLines(text, 1024, 2, widthOf);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].back(), lock::ellipsis);
    EXPECT_LE(widthOf(lines[0]), 1024);
    EXPECT_LE(widthOf(lines[1]), 1024);
}

} // namespace
