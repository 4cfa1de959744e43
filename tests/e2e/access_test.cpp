// Screen readers on the real lock: its window hands UI Automation its provider with every
// WM_GETOBJECT as it came, and the events it raises, written down by a test copy of the
// program, tell the prompt, the messages and the lock-out but nothing typed, also to a reader
// that never asked for the window.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "harness.h"
#include "store/password.h"
#include "uia_client.h"
#include "win/owned.h"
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
    void start(const std::wstring& exe = e2e::binDir() + L"\\tesmarin_seam_uia.exe") {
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
    std::optional<LRESULT> getObject(LPARAM id, WPARAM flags = 0) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_GETOBJECT, flags, id, SMTO_ABORTIFHUNG, 5000, &result)) return std::nullopt;
        return static_cast<LRESULT>(result);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = e2e::readFile(events).value_or("");
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at, end - at));
        return out;
    }
    // The events recorded since `from`, waited for until there are n more.
    std::vector<std::string> waitLines(size_t from, size_t n, DWORD ms = 10000) const {
        e2e::waitUntil([&] { return lines().size() >= from + n; }, ms);
        const std::vector<std::string> all = lines();
        return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
    }
    void unlock() {
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
};

// The ids a reader or another program may ask a window for, other than UI Automation's root.
constexpr LPARAM otherIds[] = {OBJID_WINDOW, OBJID_CLIENT, OBJID_CARET, OBJID_NATIVEOM, 1, 0x7FFFFFFF};

TEST_F(ScreenReaders, TheWindowAnswersEveryIdAndTheShippedProgramRecordsNothing) {
    start(e2e::tesmarinExe());
    const std::optional<LRESULT> root = getObject(uiaRootObjectId);
    ASSERT_TRUE(root.has_value()) << "the lock hangs";
    EXPECT_NE(*root, 0) << "no provider for UI Automation";
    EXPECT_NE(getObject(uiaRootObjectId).value_or(0), 0) << "asked again";
    // The id as a 32-bit value, as some callers widen it.
    EXPECT_NE(getObject(static_cast<LPARAM>(static_cast<DWORD>(uiaRootObjectId))).value_or(0), 0);
    // MSAA's ids go to UI Automation too, which answers them from the same elements (Wine's
    // answer is nothing): the lock never hangs on one.
    for (const LPARAM other : otherIds) EXPECT_TRUE(getObject(other).has_value()) << "object id " << other;

    e2e::pressKey(VK_SHIFT);
    e2e::typeText(L"wrong");
    e2e::pressKey(VK_RETURN);
    unlock();
    EXPECT_FALSE(e2e::readFile(events).has_value()) << "the shipped program wrote the test copy's file";
}

// What UI Automation is handed: wParam and lParam as they came, the root's id in the form
// UI Automation's clients send it.
TEST_F(ScreenReaders, WmGetObjectReachesUiAutomationAsItCame) {
    start();
    const size_t from = lines().size();
    ASSERT_TRUE(getObject(uiaRootObjectId).has_value());
    ASSERT_TRUE(getObject(static_cast<LPARAM>(static_cast<DWORD>(uiaRootObjectId))).has_value());
    ASSERT_TRUE(getObject(OBJID_CLIENT, 0x1234).has_value());
    ASSERT_TRUE(getObject(OBJID_WINDOW).has_value());
    const std::vector<std::string> want = {"object\t0\t-25", "object\t0\t-25", "object\t4660\t-4", "object\t0\t0"};
    EXPECT_EQ(waitLines(from, want.size()), want);
    unlock();
}

// A reader that runs as the lock starts hears the field take the focus, before it ever asked
// for the window; so it does after a rebuild.
TEST_F(ScreenReaders, AReaderRunningBeforeTheLockHearsItsFirstFocusAndARebuildsFocus) {
    BOOL before = FALSE;
    SystemParametersInfoW(SPI_GETSCREENREADER, 0, &before, 0);
    SystemParametersInfoW(SPI_SETSCREENREADER, TRUE, nullptr, SPIF_SENDCHANGE);
    BOOL now = FALSE;
    if (!SystemParametersInfoW(SPI_GETSCREENREADER, 0, &now, 0) || !now) GTEST_SKIP() << "the system keeps no screen-reader flag";
    start();
    std::vector<std::string> said = waitLines(0, 1);
    ASSERT_FALSE(said.empty()) << "nothing said as the lock showed";
    EXPECT_EQ(said.front(), "focus\tpassword\ttesmarin password") << "the first thing a reader hears";
    for (const std::string& line : said) EXPECT_NE(line.rfind("object", 0), 0u) << "asked for before it was said";

    // Under Xvfb the message alone makes the lock make its windows anew.
    const size_t from = lines().size();
    SendMessageTimeoutW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                        SMTO_NORMAL, 10000, nullptr);
    said = waitLines(from, 1);
    EXPECT_NE(std::find(said.begin(), said.end(), "focus\tpassword\ttesmarin password"), said.end())
        << "the new window's field never took the focus";
    SystemParametersInfoW(SPI_SETSCREENREADER, before, nullptr, SPIF_SENDCHANGE);
    window = e2e::waitWindow(lock.pid, L"TesmarinLock", 10000);
    unlock();
}

TEST_F(ScreenReaders, ThePromptTakesTheFocusAWrongPasswordIsSaidAndTypingSaysNothing) {
    start();
    // A reader asks for the window: from then on it is told.
    ASSERT_NE(getObject(uiaRootObjectId).value_or(0), 0);
    ASSERT_EQ(lines(), std::vector<std::string>{"object\t0\t-25"});
    const size_t before = lines().size();

    // The view changes, then the field takes the focus.
    e2e::pressKey(VK_SHIFT);
    ASSERT_TRUE(e2e::waitUntil([&] { return lines().size() >= before + 2; }, 5000)) << "no event for the prompt";
    std::vector<std::string> said = lines();
    ASSERT_EQ(said.size(), before + 2);
    EXPECT_EQ(said[before], "structure\t\ttesmarin");
    EXPECT_EQ(said.back(), "focus\tpassword\ttesmarin password");

    const std::wstring typed = L"\u0416\u0429\u042E"; // ЖЩЮ, in none of the texts
    e2e::typeText(typed);
    e2e::pressKey(VK_RETURN);
    ASSERT_TRUE(e2e::waitUntil([&] { return lines().size() > before + 2; }, 10000)) << "no event for the answer";
    said = lines();
    ASSERT_EQ(said.size(), before + 3) << "typing raised events";
    EXPECT_EQ(said.back(), "live\tmessage\tThe password is incorrect. Try again.");
    for (const std::string& line : said)
        for (const wchar_t unit : typed) EXPECT_EQ(line.find(win::fromUtf16(&unit, 1)), std::string::npos) << line;

    unlock();
}

// The owner's message coming and going while the lock is up: readers are told to walk the
// window's children again, and nothing else.
TEST_F(ScreenReaders, AMessageThatComesOrGoesChangesTheChildren) {
    start();
    ASSERT_NE(getObject(uiaRootObjectId).value_or(0), 0);
    const size_t before = lines().size();
    const std::wstring settings = appData.file(L"Tesmarin\\settings.json");
    ASSERT_TRUE(e2e::writeFile(settings, R"({"lockMessage": "Back at 3 pm"})"));
    EXPECT_EQ(waitLines(before, 1), std::vector<std::string>{"structure\t\ttesmarin"}) << "the message came";
    ASSERT_TRUE(e2e::writeFile(settings, "{}"));
    EXPECT_EQ(waitLines(before, 2), (std::vector<std::string>{"structure\t\ttesmarin", "structure\t\ttesmarin"}))
        << "the message went";
    unlock();
}

// A reader's own view, from another process through UI Automation's client: the field is a
// password field with the focus and no pattern to read or set its text, and a wrong password's
// message is there to be read. Windows has the client; Wine before 10 has none.
TEST_F(ScreenReaders, AClientInAnotherProcessFindsAPasswordFieldItCannotRead) {
    using namespace e2e::uia;
    ASSERT_TRUE(e2e::writeFile(appData.file(L"Tesmarin\\settings.json"), R"({"lockMessage": "Back at 3 pm"})"));
    start(e2e::tesmarinExe());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    struct Session {
        win::Com<Client> client;
        win::Com<Walker> walker;
        win::Com<Element> root;
        ~Session() {
            root = {};
            walker = {};
            client = {};
            CoUninitialize();
        }
    } uia;
    if (FAILED(CoCreateInstance(clientClass, nullptr, CLSCTX_INPROC_SERVER, clientId,
                                reinterpret_cast<void**>(uia.client.out()))) ||
        !uia.client || FAILED(uia.client->ElementFromHandle(window, uia.root.out())) || !uia.root ||
        FAILED(uia.client->get_RawViewWalker(uia.walker.out())) || !uia.walker) {
        unlock();
        GTEST_SKIP() << "no UI Automation client on this system (Wine before 10 has none)";
    }
    const auto text = [](Element* e, int property) {
        VARIANT v;
        VariantInit(&v);
        std::string out;
        if (SUCCEEDED(e->GetCurrentPropertyValue(property, &v)) && v.vt == VT_BSTR)
            out = win::fromUtf16(v.bstrVal, SysStringLen(v.bstrVal));
        VariantClear(&v);
        return out;
    };
    const auto flag = [](Element* e, int property) {
        VARIANT v;
        VariantInit(&v);
        const bool on = SUCCEEDED(e->GetCurrentPropertyValue(property, &v)) && v.vt == VT_BOOL && v.boolVal;
        VariantClear(&v);
        return on;
    };
    // The root's child with the automation id, walked to as a reader walks.
    const auto child = [&](const char* id) {
        win::Com<Element> e;
        uia.walker->GetFirstChildElement(uia.root.p, e.out());
        while (e && text(e.p, automationIdProperty) != id) {
            win::Com<Element> next;
            uia.walker->GetNextSiblingElement(e.p, next.out());
            e = std::move(next);
        }
        return e;
    };
    // The owner's message is text, read first.
    win::Com<Element> first;
    uia.walker->GetFirstChildElement(uia.root.p, first.out());
    ASSERT_TRUE(first);
    EXPECT_EQ(text(first.p, automationIdProperty), "lockMessage");
    EXPECT_EQ(text(first.p, nameProperty), "Back at 3 pm");
    first = {};
    e2e::pressKey(VK_SHIFT);
    win::Com<Element> field;
    ASSERT_TRUE(e2e::waitUntil([&] { return (field = child("password")).p != nullptr; }, 5000)) << "no password field";
    EXPECT_TRUE(flag(field.p, isPasswordProperty));
    EXPECT_TRUE(flag(field.p, hasKeyboardFocusProperty));
    for (const int pattern : {valuePattern, textPattern}) {
        win::Com<IUnknown> got;
        field->GetCurrentPattern(pattern, got.out());
        EXPECT_EQ(got.p, nullptr) << "pattern " << pattern;
    }
    e2e::typeText(L"wrong");
    e2e::pressKey(VK_RETURN);
    win::Com<Element> message;
    ASSERT_TRUE(e2e::waitUntil([&] { return (message = child("message")).p != nullptr; }, 10000)) << "no message";
    EXPECT_EQ(text(message.p, nameProperty), "The password is incorrect. Try again.");
    field = {};
    message = {};
    unlock();
}

// The lock-out is said with its length as it starts, and again as it ends.
TEST_F(ScreenReaders, ALockoutIsSaidAsItStartsAndEnds) {
    start();
    ASSERT_NE(getObject(uiaRootObjectId).value_or(0), 0);
    e2e::pressKey(VK_SHIFT);
    for (int i = 0; i < 5; ++i) {
        const size_t from = lines().size();
        e2e::typeText(L"wrong");
        e2e::pressKey(VK_RETURN);
        ASSERT_FALSE(waitLines(from, 1).empty()) << "no answer to wrong password " << i + 1;
    }
    const std::string started = "live\tmessage\tToo many wrong passwords. Try again in 30 seconds.";
    ASSERT_EQ(lines().back(), started);
    const size_t from = lines().size();
    const std::vector<std::string> ended = waitLines(from, 1, 40000);
    ASSERT_FALSE(ended.empty()) << "the lock-out's end was never said";
    EXPECT_EQ(ended.front(), "live\tmessage\tYou can type the password again.");
    unlock();
}

} // namespace
