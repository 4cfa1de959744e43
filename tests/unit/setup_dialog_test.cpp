// What the set-up dialog accepts: code points counted, nothing trimmed or folded.
#include <gtest/gtest.h>
#include "setup/dialog.h"

TEST(SetupEntry, AcceptsFourCodePointsTypedTwiceIdentically) {
    struct Case {
        const char* password;
        const char* repeat;
        bool valid;
    };
    const Case cases[] = {
        {"abc", "abc", false},
        {"abcd", "abcd", true},
        {"가나다라", "가나다라", true}, // 4 characters, 12 bytes
        {"가나다", "가나다", false},    // 9 bytes are still 3 characters
        {"a\xF0\x9F\x94\x92"
         "b",
         "a\xF0\x9F\x94\x92"
         "b",
         false}, // a non-BMP character is one
        {"a\xF0\x9F\x94\x92"
         "bc",
         "a\xF0\x9F\x94\x92"
         "bc",
         true},
        {"abcd ", "abcd", false}, // white space counts
        {"    ", "    ", true},
        {"Abcd", "abcd", false}, // letter case counts
        {"", "abcd", false},
        {"", "", false},
        {"ab\tcd", "ab\tcd", false}, // the lock takes no control character
        {"abcd\r\n", "abcd\r\n", false},
        {"\x1F"
         "abcd",
         "\x1F"
         "abcd",
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup::validEntry(c.password, c.repeat), c.valid) << c.password << " / " << c.repeat;
}
