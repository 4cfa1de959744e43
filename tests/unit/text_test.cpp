#include <gtest/gtest.h>
#include <windows.h>
#include "win/instance.h"
#include "win/layer.h"
#include "win/unicase.h"
#include "win/utf.h"

namespace {

TEST(U16, Conversions) {
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"", L""},
        {"tesmarin", L"tesmarin"},
        {"\xEC\x95\x94\xED\x98\xB8", L"\uC554\uD638"},                        // 암호
        {"\xC3\xA9", L"\u00E9"},                                              // é
        {"\xF0\x9F\x94\x92", std::wstring{wchar_t(0xD83D), wchar_t(0xDD12)}}, // U+1F512 as a pair
        {"a\xFF"
         "b",
         L"a\uFFFDb"},                                     // invalid byte
        {"\xC3", L"\uFFFD"},                               // truncated sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        auto w = win::u16(c.in);
        ASSERT_TRUE(w.has_value()) << c.in;
        EXPECT_EQ(*w, c.out) << c.in;
        EXPECT_EQ(w->c_str()[w->size()], L'\0');
    }
}

TEST(U16, TextWithNulHasNoWindowsString) {
    EXPECT_FALSE(win::u16(std::string("ab\0cd", 5)).has_value());
    EXPECT_FALSE(win::u16(std::string(1, '\0')).has_value());
}

TEST(FromUtf16, BufferRules) {
    struct Case {
        std::wstring buffer; // read with its full size as the capacity
        std::string out;
    } cases[] = {
        {std::wstring(L"abc\0def", 7), "abc"}, // stops at the first NUL
        {L"full", "full"},                     // no NUL: read whole
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDD12)}, "\xF0\x9F\x94\x92"},
        {std::wstring{wchar_t(0xD83D)}, "\xEF\xBF\xBD"},                              // lone high at the end
        {std::wstring{wchar_t(0xD83D), L'x'}, "\xEF\xBF\xBDx"},                       // high without low
        {std::wstring{wchar_t(0xDD12), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // reversed
        {std::wstring{wchar_t(0xD83D), L'\0', wchar_t(0xDD12)}, "\xEF\xBF\xBD"},
        {L"\uD55C\uAE00", "\xED\x95\x9C\xEA\xB8\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(win::fromUtf16(c.buffer.data(), c.buffer.size()), c.out);
}

TEST(UnicodeCase, LowerAndUpper) {
    EXPECT_EQ(win::toLower("TRAY"), "tray");
    EXPECT_EQ(win::toLower("\xC3\x89LODIE"), "\xC3\xA9lodie");       // É
    EXPECT_EQ(win::toLower("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF"); // Greek ΣΟ
    EXPECT_EQ(win::toLower("\xD0\x96"), "\xD0\xB6");                 // Cyrillic Ж
    EXPECT_EQ(win::toLower("\xC4\xB0"), "i\xCC\x87");                // İ
    EXPECT_EQ(win::toLower("\xE2\x84\xAA"), "k");                    // Kelvin sign
    EXPECT_EQ(win::toLower("\xEF\xBC\xB3"), "\xEF\xBD\x93");         // fullwidth S
    EXPECT_EQ(win::toLower("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8"); // Deseret
    EXPECT_EQ(win::toLower("\xED\x99\x8D"), "\xED\x99\x8D");         // 홍 unchanged
    EXPECT_EQ(win::toLower("\xC4\x80\xC4\x81"), "\xC4\x81\xC4\x81"); // Āā, stride-2 run
    EXPECT_EQ(win::toUpper(U'a'), U'A');
    EXPECT_EQ(win::toUpper(U'\u00E9'), U'\u00C9');
    EXPECT_EQ(win::toUpper(U'\uD64D'), U'\uD64D');
    EXPECT_EQ(win::toUpper(U'\u00DF'), U'\u00DF'); // ß has no one-to-one upper case
    EXPECT_EQ(win::toUpper(U'1'), U'1');
}

TEST(GetText, ReadsAtMost127Units) {
    std::wstring text(200, L'x');
    text[126] = L'y';
    text[127] = L'z';
    HWND edit = CreateWindowExW(0, L"EDIT", text.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    std::string got = win::getText(edit);
    EXPECT_EQ(got.size(), 127u);
    EXPECT_EQ(got.back(), 'y');

    // A pair cut apart by the limit reads as U+FFFD.
    std::wstring pairAtLimit(126, L'a');
    pairAtLimit += wchar_t(0xD83D);
    pairAtLimit += wchar_t(0xDD12);
    SetWindowTextW(edit, pairAtLimit.c_str());
    got = win::getText(edit);
    EXPECT_EQ(got, std::string(126, 'a') + "\xEF\xBF\xBD");
    DestroyWindow(edit);
}

int dispatched = 0;
LRESULT CALLBACK countingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP) {
        ++dispatched;
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

TEST(Loop, EndsAtQuitAndASecondLoopRuns) {
    win::registerWindowClass(win::hInst, L"TesmarinLoopTest", countingProc, nullptr, nullptr);
    HWND w = CreateWindowExW(0, L"TesmarinLoopTest", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    dispatched = 0;
    const DWORD thread = GetCurrentThreadId();
    // Posted in queue order (PostQuitMessage would let later messages overtake the quit).
    PostMessageW(w, WM_APP, 0, 0);
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
    PostMessageW(w, WM_APP, 0, 0); // behind WM_QUIT: not this loop's
    win::loop();
    EXPECT_EQ(dispatched, 1);

    // The quit was consumed: a later loop on the same thread runs normally.
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
    win::loop();
    EXPECT_EQ(dispatched, 2);
    DestroyWindow(w);
}

} // namespace
