#include <gtest/gtest.h>
#include "lock/prompt/locale.h"
#include "win/instance.h"

namespace {

TEST(Locale, KoreanByTheFirstTwoBytes) {
    struct Case {
        const char* name;
        bool korean;
    } cases[] = {
        {"ko-KR", true}, {"kok-IN", true}, {"ko", true},     {"en-US", false}, {"", false},
        {"k", false},    {"KO-KR", false}, {"Ko-KR", false}, {"de-DE", false}, {" ko-KR", false},
    };
    for (const Case& c : cases) EXPECT_EQ(win::isKoreanLocale(c.name), c.korean) << '"' << c.name << '"';
}

TEST(Locale, DatePictures) {
    EXPECT_EQ(lock::datePicture(true), "M'\xEC\x9B\x94' d'\xEC\x9D\xBC' dddd"); // M'월' d'일' dddd
    EXPECT_EQ(lock::datePicture(false), "dddd, MMMM d");
}

TEST(AvatarInitial, FirstLetterOfTheTrimmedName) {
    struct Case {
        const char* name;
        const char* initial;
    } cases[] = {
        {"  ann", "A"},
        {"Ann Lee", "A"},
        {"\xC3\xA9lodie", "\xC3\x89"},                            // élodie: É
        {"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", "\xED\x99\x8D"}, // 홍길동: 홍, no upper case
        {"\t\n ann  ", "A"},
        {"\xC2\xA0\xE3\x80\x80"
         "ann",
         "A"}, // no-break and ideographic spaces
        {"\xC3\x9F"
         "e",
         "\xC3\x9F"},                              // ß has no one-to-one upper case
        {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80"}, // beyond U+FFFF: Deseret
        {"1st", "1"},
        // Nothing to show: the avatar falls back to the glyph.
        {"", ""},
        {"   ", ""},
        {"\t\r\n\xE3\x80\x80", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lock::avatarInitial(c.name), c.initial) << '"' << c.name << '"';
}

} // namespace
