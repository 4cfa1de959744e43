// Command lines for the Windows tools: whatever the arguments hold, the child sees them
// exactly as given.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include "tray/startup.h"
#include "win/process.h"

namespace {

// Checks built command lines by splitting them again with CommandLineToArgvW and comparing the
// pieces with the input, and pins the exact text of the startup command.
std::vector<std::wstring> splitBack(const std::wstring& line) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
    std::vector<std::wstring> out(argv, argv + n);
    // The array and its strings share one block, so they are copied into out before this frees it.
    LocalFree(argv);
    return out;
}

} // namespace

TEST(ToolCommandLine, ArgumentsSurviveTheRoundTrip) {
    const std::wstring program = L"C:\\Windows\\system32\\reg.exe";
    // An empty argument vanishes unless quoted, and backslashes count as escapes only before a
    // quote: the two in C:\a\\"b must become five.
    const std::vector<std::wstring> args = {
        L"add",
        L"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        L"",
        L"two words",
        L"\"C:\\Program Files\\tesmarin\\tesmarin.exe\" tray",
        L"ends in a backslash\\",
        L"C:\\a\\\\\"b",
        L"tab\there",
        L"한글 경로",
    };
    std::vector<std::wstring> expected{program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(splitBack(win::commandLine(program, args)), expected);
}

TEST(ToolCommandLine, RunValueQuotesThePathAndAddsTheModeWord) {
    // Without the quotes, the space in Program Files would end the path early.
    EXPECT_EQ(tray::startupCommand(L"C:\\Program Files\\tesmarin\\tesmarin.exe"),
              L"\"C:\\Program Files\\tesmarin\\tesmarin.exe\" tray");
}
