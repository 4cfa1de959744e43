// What the set-up dialog accepts: code points counted, nothing trimmed or folded.
#include <gtest/gtest.h>
#include "setup/dialog.h"
#include "setup/layout.h"

TEST(SetupEntry, AcceptsFourCodePointsTypedTwiceIdenticallyAndNamesAControlCharacter) {
    using enum setup::EntryFault;
    struct Case {
        const char* password;
        const char* repeat;
        setup::EntryFault fault;
    };
    const Case cases[] = {
        {"abc", "abc", shortOrDifferent},
        {"abcd", "abcd", none},
        {"가나다라", "가나다라", none},         // 4 characters, 12 bytes
        {"가나다", "가나다", shortOrDifferent}, // 9 bytes are still 3 characters
        {"a\xF0\x9F\x94\x92"
         "b",
         "a\xF0\x9F\x94\x92"
         "b",
         shortOrDifferent}, // a non-BMP character is one
        {"a\xF0\x9F\x94\x92"
         "bc",
         "a\xF0\x9F\x94\x92"
         "bc",
         none},
        {"abcd ", "abcd", shortOrDifferent}, // white space counts
        {"    ", "    ", none},
        {"Abcd", "abcd", shortOrDifferent}, // letter case counts
        {"", "abcd", shortOrDifferent},
        {"", "", shortOrDifferent},
        // The lock takes no control character, whatever the length.
        {"ab\tcd", "ab\tcd", controlCharacter},
        {"abcd\r\n", "abcd\r\n", controlCharacter},
        {"\x1F"
         "abcd",
         "\x1F"
         "abcd",
         controlCharacter},
        {"\t", "\t", controlCharacter},
        {"ab\tcd", "abcd", controlCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup::entryFault(c.password, c.repeat), c.fault) << c.password << " / " << c.repeat;

    // Each fault has its own text in each language.
    EXPECT_STREQ(setup::faultText(shortOrDifferent, false),
                 "Both fields must match and be at least 4 characters.");
    EXPECT_STREQ(setup::faultText(shortOrDifferent, true), "두 칸이 같고 4자 이상이어야 해요.");
    EXPECT_STREQ(setup::faultText(controlCharacter, false),
                 "The password must not contain control characters such as Tab or line breaks.");
    EXPECT_STREQ(setup::faultText(controlCharacter, true),
                 "암호에는 탭이나 줄바꿈 같은 제어 문자를 넣을 수 없어요.");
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

// The message's dialog: scaled as the set-up dialog, and a line that needs more room pushes the
// field and the buttons down, never over them.
TEST(SetupLayout, TheMessageDialogGrowsBelowItsLine) {
    const setup::MessageDialogLayout at96 = setup::messageDialogLayout(96, 0);
    EXPECT_EQ(at96.who, (setup::Box{20, 16, 420, 40}));
    EXPECT_EQ(at96.field, (setup::Box{20, 64, 420, 28}));
    EXPECT_EQ(at96.ok, (setup::Box{230, 108, 100, 32}));
    EXPECT_EQ(at96.cancel, (setup::Box{340, 108, 100, 32}));
    EXPECT_EQ(at96.windowH, 200);
    const setup::MessageDialogLayout at144 = setup::messageDialogLayout(144, 0);
    EXPECT_EQ(at144.field, (setup::Box{30, 96, 630, 42}));
    EXPECT_EQ(at144.windowW, 690);
    const setup::MessageDialogLayout tall = setup::messageDialogLayout(144, 90); // three lines at 150 %
    EXPECT_EQ(tall.who.h, 90);
    EXPECT_EQ(tall.field.y, at144.field.y + 30);
    EXPECT_EQ(tall.ok.y, at144.ok.y + 30);
    EXPECT_EQ(tall.cancel.y, at144.cancel.y + 30);
    EXPECT_EQ(tall.windowH, at144.windowH + 30);
    EXPECT_GE(tall.field.y, tall.who.y + tall.who.h);
    EXPECT_EQ(setup::messageDialogLayout(96, 30).field, at96.field) << "a short line moves nothing";
}
