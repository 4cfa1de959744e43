// The watcher's log entries and its one argument.
#include <gtest/gtest.h>
#include "lock/handover.h"
#include "lock/watch.h"

TEST(Watch, LogEntries) {
    EXPECT_EQ(lock::abnormalEndLogLine(1), "잠긴 척 비정상 종료: 1");
    EXPECT_EQ(lock::abnormalEndLogLine(0xC0000005), "잠긴 척 비정상 종료: 3221225477"); // a crash
    EXPECT_EQ(lock::windowsLockFailedLogLine("Call not implemented.\r\n"),
              "Windows 잠금 실패: Call not implemented.");
    EXPECT_EQ(lock::windowsLockedLogLine, "Windows 잠금");
}

TEST(Watch, ProcessIdArgument) {
    struct Case {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {{"1234", 1234},
                 {"0", 0},
                 {"", std::nullopt},
                 {"-1", std::nullopt},
                 {"12a", std::nullopt},
                 {" 1", std::nullopt},
                 {"99999999999999999999", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(lock::numberArgument(c.text), c.value) << c.text;
}
