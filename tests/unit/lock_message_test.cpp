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
