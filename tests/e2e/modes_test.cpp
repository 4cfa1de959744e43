// Modes as the screen-saver host and the user start them.
#include <gtest/gtest.h>
#include "harness.h"

namespace {

TEST(Modes, PreviewEndsAtOnceWithoutWindows) {
    const wchar_t* argLines[] = {L"/p 1234", L"/P", L"preview", L"-p:99"};
    for (const wchar_t* args : argLines) {
        e2e::TempDir appData;
        e2e::Process p = e2e::startTesmarin(args, appData.path);
        ASSERT_NE(p.process, nullptr);
        bool sawWindow = false;
        bool ended = e2e::waitUntil(
            [&] {
                sawWindow = sawWindow || !e2e::topWindows(p.pid).empty();
                return !p.running();
            },
            15000);
        ASSERT_TRUE(ended) << "still running: " << std::string(args, args + wcslen(args));
        EXPECT_EQ(p.waitExit(0), 0u);
        EXPECT_FALSE(sawWindow);
    }
}

} // namespace
