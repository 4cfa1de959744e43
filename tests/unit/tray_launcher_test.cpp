#include <gtest/gtest.h>
#include "tray/launcher.h"

namespace {

TEST(TrayLauncher, FailureLineCarriesTheSystemMessageWithoutItsLineBreak) {
    struct Case {
        const char* error;
        const char* line;
    } cases[] = {
        {"The system cannot find the file specified.\r\n",
         "잠긴 척 실행 실패: The system cannot find the file specified."},
        {"지정된 파일을 찾을 수 없습니다. \r\n", "잠긴 척 실행 실패: 지정된 파일을 찾을 수 없습니다."},
        {"error 2", "잠긴 척 실행 실패: error 2"},
        {"\r\n", "잠긴 척 실행 실패: "},
    };
    for (const Case& c : cases) EXPECT_EQ(tray::lockFailedLogLine(c.error), c.line) << c.error;
}

} // namespace
