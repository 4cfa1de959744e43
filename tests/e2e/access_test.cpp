// Screen readers on the real lock: its window hands UI Automation its provider and nothing
// else, and the events it raises, written down by a test copy of the program, tell the
// prompt and the messages but nothing typed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "harness.h"
#include "store/password.h"
#include "win/utf.h"

namespace {

constexpr LPARAM uiaRootObjectId = -25;

struct ScreenReaders : testing::Test {
    e2e::TempDir appData;
    e2e::Process lock;
    HWND window = nullptr;
    std::wstring events = appData.file(L"events.txt");

    void SetUp() override {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    void start(const std::wstring& exe) {
        lock = e2e::start(exe, L"/s", {{L"APPDATA", appData.path}, {L"TESMARIN_UIA_EVENTS", events}});
        ASSERT_NE(lock.process, nullptr);
        window = e2e::waitWindow(lock.pid, L"TesmarinLock", 15000);
        ASSERT_NE(window, nullptr);
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
        ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", 5000), nullptr) << "the lock has no focus";
        // In its loop: the clock's texts are painted, so no event of the lock's first show
        // comes after the test has begun counting.
        ASSERT_TRUE(e2e::waitInputIdle(lock, 10000));
    }
    // What the window answers a reader asking for the object id; nullopt when it hangs.
    std::optional<LRESULT> getObject(LPARAM id) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_GETOBJECT, 0, id, SMTO_ABORTIFHUNG, 5000, &result)) return std::nullopt;
        return static_cast<LRESULT>(result);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = e2e::readFile(events).value_or("");
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    }
    void unlock() {
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
};

// The ids a reader or another program may ask a window for, other than UI Automation's root.
constexpr LPARAM otherIds[] = {OBJID_WINDOW, OBJID_CLIENT, OBJID_CARET, OBJID_NATIVEOM, 1, 0x7FFFFFFF};

TEST_F(ScreenReaders, TheWindowAnswersUiAutomationAloneAndTheShippedProgramRecordsNothing) {
    start(e2e::tesmarinExe());
    const std::optional<LRESULT> root = getObject(uiaRootObjectId);
    ASSERT_TRUE(root.has_value()) << "the lock hangs";
    EXPECT_NE(*root, 0) << "no provider for UI Automation";
    EXPECT_NE(getObject(uiaRootObjectId).value_or(0), 0) << "asked again";
    // The id as a 32-bit value, as some callers widen it.
    EXPECT_NE(getObject(static_cast<LPARAM>(static_cast<DWORD>(uiaRootObjectId))).value_or(0), 0);
    for (const LPARAM other : otherIds) EXPECT_EQ(getObject(other), std::optional<LRESULT>(0)) << "object id " << other;

    e2e::pressKey(VK_SHIFT);
    e2e::typeText(L"wrong");
    e2e::pressKey(VK_RETURN);
    unlock();
    EXPECT_FALSE(e2e::readFile(events).has_value()) << "the shipped program wrote the test copy's file";
}

TEST_F(ScreenReaders, ThePromptTakesTheFocusAWrongPasswordIsSaidAndTypingSaysNothing) {
    start(e2e::binDir() + L"\\tesmarin_seam_uia.exe");
    // A reader asks for the window: its provider is handed over, for that id alone.
    ASSERT_NE(getObject(uiaRootObjectId).value_or(0), 0);
    for (const LPARAM other : otherIds) EXPECT_EQ(getObject(other), std::optional<LRESULT>(0)) << "object id " << other;
    ASSERT_EQ(lines(), std::vector<std::string>{"provider\t\ttesmarin"});
    const size_t before = lines().size();

    e2e::pressKey(VK_SHIFT);
    ASSERT_TRUE(e2e::waitUntil([&] { return lines().size() > before; }, 5000)) << "no event for the prompt";
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), before + 1);
    EXPECT_EQ(said.back(), "focus\tpassword\ttesmarin password");

    const std::wstring typed = L"\u0416\u0429\u042E"; // ЖЩЮ, in none of the texts
    e2e::typeText(typed);
    e2e::pressKey(VK_RETURN);
    ASSERT_TRUE(e2e::waitUntil([&] { return lines().size() > before + 1; }, 10000)) << "no event for the answer";
    said = lines();
    ASSERT_EQ(said.size(), before + 2) << "typing raised events";
    EXPECT_EQ(said.back(), "live\tmessage\tThe password is incorrect. Try again.");
    for (const std::string& line : said)
        for (const wchar_t unit : typed) EXPECT_EQ(line.find(win::fromUtf16(&unit, 1)), std::string::npos) << line;

    unlock();
}

} // namespace
