// What the set-up dialog accepts: code points counted, nothing trimmed or folded.
#include <gtest/gtest.h>
#include "setup/dialog.h"
#include "setup/layout.h"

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

TEST(SetupLayout, ScalesEveryLengthByTheDpiAndGrowsTheHelpBoxDownward) {
    using setup::Box;
    const setup::DialogLayout at96 = setup::dialogLayout(96, 0);
    EXPECT_EQ(at96.windowW, 460);
    EXPECT_EQ(at96.windowH, 330);
    EXPECT_EQ(at96.instruction, (Box{20, 16, 420, 24}));
    EXPECT_EQ(at96.password, (Box{20, 48, 400, 28}));
    EXPECT_EQ(at96.repeat, (Box{20, 86, 400, 28}));
    EXPECT_EQ(at96.save, (Box{320, 124, 100, 32}));
    EXPECT_EQ(at96.help, (Box{20, 170, 420, 100}));
    EXPECT_EQ(at96.fontHeight, 18);

    const setup::DialogLayout at144 = setup::dialogLayout(144, 0);
    EXPECT_EQ(at144.windowW, 690);
    EXPECT_EQ(at144.windowH, 495);
    EXPECT_EQ(at144.save, (Box{480, 186, 150, 48}));
    EXPECT_EQ(at144.help, (Box{30, 255, 630, 150}));
    EXPECT_EQ(at144.fontHeight, 27);
    EXPECT_EQ(setup::dialogLayout(120, 0).fontHeight, 23); // 22.5 rounds up
    EXPECT_EQ(setup::dialogLayout(192, 0).windowH, 660);

    // A text taller than the box: the box and the window grow by the difference, and
    // nothing else moves. A shorter one changes nothing.
    const setup::DialogLayout tall = setup::dialogLayout(144, 190);
    EXPECT_EQ(tall.help, (Box{30, 255, 630, 190}));
    EXPECT_EQ(tall.windowH, 535);
    EXPECT_EQ(tall.windowW, 690);
    EXPECT_EQ(tall.save, at144.save);
    EXPECT_EQ(setup::dialogLayout(96, 60).help, at96.help);
    EXPECT_EQ(setup::dialogLayout(96, 60).windowH, 330);
}
