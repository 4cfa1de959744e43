// The password set-up dialog as a user meets it: type, Tab, Enter, click Save, answer the
// questions; and the flows around it in set-up and lock mode.
#include <gtest/gtest.h>
#include "harness.h"
#include "win/instance.h"
#include "store/password.h"
#include "win/ime.h"
#include "win/utf.h"

namespace {

constexpr int idSave = 1, idPassword = 10, idRepeat = 11;

struct SetupDialog : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process app;
    HWND dialog = nullptr;

    std::wstring passwordFile() const { return appData.file(L"Tesmarin\\password.json"); }
    bool stored() const { return e2e::readFile(passwordFile()).has_value(); }

    void start(const wchar_t* args) {
        app = e2e::startTesmarin(args, appData.path);
        ASSERT_NE(app.process, nullptr);
        dialog = e2e::waitWindow(app.pid, L"TesmarinConfig", 15000);
        ASSERT_NE(dialog, nullptr);
        pointAt(dialog); // keys go where the pointer is when no window manager runs
        // The window shows before its controls exist; the focus moves last.
        ASSERT_TRUE(e2e::waitUntil([&] { return field(idPassword) && focused() == field(idPassword); }, 5000))
            << "focus does not start in the first field";
    }
    static void pointAt(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    HWND field(int id) const { return GetDlgItem(dialog, id); }
    HWND focused() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
        return info.hwndFocus;
    }
    void clearFields() {
        SendMessageW(field(idPassword), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        SendMessageW(field(idRepeat), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        PostMessageW(field(idPassword), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(field(idPassword), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idPassword); }, 3000));
    }
    // Types both fields, moving between them with Tab, and presses Save with Enter.
    void enterTwice(const std::wstring& password, const std::wstring& repeat) {
        e2e::typeText(password);
        e2e::pressKey(VK_TAB);
        ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idRepeat); }, 3000)) << "Tab did not move";
        e2e::typeText(repeat);
        e2e::pressKey(VK_RETURN);
    }
    void clickSave() {
        RECT r{};
        GetWindowRect(field(idSave), &r);
        e2e::clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A message box of the process: the standard dialog class with its text control.
    HWND waitBox(DWORD timeoutMs = 10000) {
        HWND box = e2e::waitWindow(app.pid, L"#32770", timeoutMs);
        if (box) pointAt(box);
        return box;
    }
    static std::string boxText(HWND box) {
        wchar_t text[256]{};
        GetDlgItemTextW(box, 0xFFFF, text, 256);
        return win::fromUtf16(text, 256);
    }
    void answer(HWND box, int button) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        ASSERT_TRUE(e2e::waitUntil([&] { return !IsWindow(box); }, 5000));
    }
};

TEST_F(SetupDialog, RefusesEntriesThatAreShortOrDifferAndStoresNothing) {
    start(L"/c");
    struct Case {
        const wchar_t* password;
        const wchar_t* repeat;
    };
    const Case cases[] = {{L"abc", L"abc"}, {L"abcd ", L"abcd"}, {L"Abcd", L"abcd"}, {L"", L"abcd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(win::fromUtf16(c.password));
        clearFields();
        enterTwice(c.password, c.repeat);
        HWND box = waitBox();
        ASSERT_NE(box, nullptr) << "no warning";
        EXPECT_EQ(boxText(box), "Both fields must match and be at least 4 characters.");
        answer(box, IDOK);
        EXPECT_TRUE(IsWindow(dialog)) << "the dialog closed";
        EXPECT_FALSE(stored());
    }
    // Another program's text can bring a control character past the fields' own filter;
    // the warning names it rather than the length.
    clearFields();
    for (int id : {idPassword, idRepeat})
        SendMessageW(field(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"pass\tword"));
    e2e::pressKey(VK_RETURN);
    HWND box = waitBox();
    ASSERT_NE(box, nullptr) << "no warning";
    EXPECT_EQ(boxText(box), "The password must not contain control characters such as Tab or line breaks.");
    answer(box, IDOK);
    EXPECT_FALSE(stored());
    // Password fields cannot be read from outside: that the refused entry stays is shown
    // by completing it.
    clearFields();
    enterTwice(L"", L"abcd");
    answer(waitBox(), IDOK);
    e2e::pressKey(VK_TAB); // round the button and the first field's text stays empty
    e2e::pressKey(VK_TAB);
    ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idPassword); }, 3000));
    e2e::typeText(L"abcd");
    e2e::pressKey(VK_RETURN);
    HWND question = waitBox(15000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(boxText(question), "Saved. Lock now?") << "the repeat field lost its text";
    answer(question, IDNO);
}

TEST_F(SetupDialog, CloseButtonStoresNothingAndAsksNothing) {
    start(L"/c");
    e2e::typeText(L"abcd");
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0)) << "a question or the dialog is still up";
    EXPECT_FALSE(stored());
}

// The lock's windows take no input method; the fields where the password is chosen take
// none either, so that both read the same keys as the same characters.
TEST_F(SetupDialog, ThePasswordFieldsTakeNoInputMethod) {
    start(L"/c");
    for (int id : {idPassword, idRepeat})
        EXPECT_EQ(SendMessageW(field(id), win::wmHasInputContext, 0, 0), LRESULT(win::InputContext::none))
            << "field " << id << " (2: an input context, 3: no input-method support to ask, 0: no answer)";
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
}

TEST_F(SetupDialog, KoreanPasswordSavedByClickThenYesLocksInTheSameProcess) {
    start(L"/c");
    e2e::typeText(L"가나다라");
    e2e::pressKey(VK_TAB);
    ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idRepeat); }, 3000)) << "Tab did not move";
    e2e::typeText(L"가나다라");
    clickSave();
    HWND box = waitBox(15000);
    ASSERT_NE(box, nullptr) << "no question after the save; stored: " << stored()
                            << ", dialog still open: " << IsWindow(dialog);
    EXPECT_EQ(boxText(box), "Saved. Lock now?");
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(e2e::readFile(passwordFile()).value_or("").size(), 105u);

    answer(box, IDYES);
    HWND lock = e2e::waitWindow(app.pid, L"TesmarinLock", 15000);
    ASSERT_NE(lock, nullptr) << "no lock screen in the same process";
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    ASSERT_NE(e2e::waitForeground(app.pid, L"TesmarinLock", 10000), nullptr) << "the lock has no focus";
    e2e::typeText(L"가나다라");
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0)) << "the new password did not unlock";
}

bool putOnClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (auto* p = static_cast<wchar_t*>(GlobalLock(data))) {
        wcscpy(p, text.c_str());
        GlobalUnlock(data);
        put = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    }
    if (!put && data) GlobalFree(data);
    CloseClipboard();
    return put;
}

void pasteKeys() {
    e2e::keyDown(VK_CONTROL);
    e2e::pressKey('V');
    e2e::keyUp(VK_CONTROL);
}

// The lock takes no character below U+0020, so a pasted TAB or line break would make a
// password that can never be typed there: the fields drop them.
TEST_F(SetupDialog, PastedControlCharactersAreDropped) {
    start(L"/c");
    ASSERT_TRUE(putOnClipboard(L"pa\tss\r\nwo\x1Frd"));
    pasteKeys();
    e2e::pressKey(VK_TAB);
    ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idRepeat); }, 3000)) << "Tab did not move";
    pasteKeys();
    e2e::pressKey(VK_RETURN);
    HWND box = waitBox(15000);
    ASSERT_NE(box, nullptr) << "not saved";
    answer(box, IDNO);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
    SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
    EXPECT_TRUE(store::verify("password"));
    SetEnvironmentVariableW(L"APPDATA", nullptr);
}

TEST_F(SetupDialog, NoToTheQuestionEndsTheProcess) {
    start(L"/c");
    enterTwice(L"four", L"four");
    HWND box = waitBox(15000);
    ASSERT_NE(box, nullptr);
    answer(box, IDNO);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
    EXPECT_TRUE(e2e::topWindows(app.pid).empty());
    EXPECT_TRUE(stored());
}

TEST_F(SetupDialog, LockModeWithoutPasswordAsksForOneFirst) {
    start(L"/s");
    enterTwice(L"first pw", L"first pw");
    HWND lock = e2e::waitWindow(app.pid, L"TesmarinLock", 15000);
    ASSERT_NE(lock, nullptr) << "no lock after the save";
    EXPECT_EQ(e2e::waitWindow(app.pid, L"#32770", 0), nullptr) << "lock mode asks no question";
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    ASSERT_NE(e2e::waitForeground(app.pid, L"TesmarinLock", 10000), nullptr) << "the lock has no focus";
    e2e::typeText(L"first pw");
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
}

TEST_F(SetupDialog, LockModeClosedUnsavedEndsWithoutLocking) {
    start(L"lock");
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0)) << "still running after the dialog closed";
    EXPECT_FALSE(stored());
}

// What a screen reader names each control by. Wine has no accessible objects for standard
// controls, so this follows the rule Windows' own ones apply (Microsoft's "Providing the Name
// Property"): a field is named by the nearest static text before it, a search that a control
// with WS_TABSTOP or WS_GROUP ends (read strictly), a button by its own text.
TEST_F(SetupDialog, EachControlIsNamedByTheTextBeforeIt) {
    start(L"/c");
    e2e::typeText(L"Qz\u0416x");
    e2e::pressKey(VK_TAB);
    ASSERT_TRUE(e2e::waitUntil([&] { return focused() == field(idRepeat); }, 3000)) << "Tab did not move";
    e2e::typeText(L"Qz\u0416x");
    const auto text = [](HWND w) {
        wchar_t units[256]{};
        SendMessageW(w, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(units));
        return win::fromUtf16(units, 256);
    };
    const auto labelOf = [](HWND control) -> HWND {
        for (HWND w = GetWindow(control, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
            if (_wcsicmp(e2e::className(w).c_str(), L"Static") == 0) return w;
            if (GetWindowLongW(w, GWL_STYLE) & (WS_TABSTOP | WS_GROUP)) return nullptr;
        }
        return nullptr;
    };
    HWND first = labelOf(field(idPassword)), second = labelOf(field(idRepeat));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(first), "Set the password used to unlock (4+ characters).");
    EXPECT_TRUE(IsWindowVisible(first)) << "the instruction is the first field's label";
    EXPECT_EQ(text(second), "Confirm password");
    EXPECT_FALSE(IsWindowVisible(second)) << "the repeat field's label changes the dialog's looks";
    EXPECT_EQ(text(field(idSave)), "Save");
    // An ampersand would be taken as a mnemonic's mark and dropped from the name.
    for (HWND named : {first, second, field(idSave)}) EXPECT_EQ(text(named).find('&'), std::string::npos);
    // Windows keeps a password field's text from other processes and from its accessible
    // objects (checked by hand, docs/windows-checks.md); Wine gives it to WM_GETTEXT.
    for (const int id : {idPassword, idRepeat})
        EXPECT_TRUE(GetWindowLongW(field(id), GWL_STYLE) & ES_PASSWORD) << "field " << id;
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
}

// The display scale Wine reads at a process's start, for the scope.
struct DisplayScale {
    explicit DisplayScale(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                        sizeof dpi);
    }
    ~DisplayScale() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels"); }
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;
};

// Client rectangles of the dialog's children, in screen pixels.
RECT childRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    return r;
}

TEST_F(SetupDialog, TheHelpTextIsWhollyVisibleAtEveryScale) {
    if (!e2e::underWine())
        GTEST_SKIP() << "sets the display scale through LogPixels, which Windows applies only at the "
                        "next sign-in";
    // Physical pixels: a DPI-unaware caller would see the dialog's sizes scaled back.
    const auto awareness = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The language follows the locale this program runs in: the suite runs this test once
    // more in Korean, and says so, so that a run without the Korean locale fails instead
    // of quietly checking the English texts.
    const bool korean = win::isKoreanLocale(win::localeName());
    if (GetEnvironmentVariableW(L"TESMARIN_EXPECT_KOREAN", nullptr, 0) > 0) {
        ASSERT_TRUE(korean) << "not run in a Korean locale: " << win::localeName();
    }
    const char* helpText =
        korean ? "화면보호기로 쓰려면:\n설정 > 개인 설정 > 잠금 화면 > 화면 보호기에서\n"
                 "tesmarin을 고르고 '다시 시작할 때 로그온 화면 표시'를 끄세요.\n"
                 "잠긴 동안에도 PC는 로그인 상태라 작업이 계속 돌아갑니다."
               : "To use as a screen saver:\nSettings > Personalization > Lock screen > Screen saver,\n"
                 "choose tesmarin and turn off 'On resume, display logon screen'.\n"
                 "Your session stays signed in, so work keeps running.";
    SIZE size96{};
    for (const DWORD dpi : {96u, 144u}) {
        SCOPED_TRACE((korean ? "Korean at " : "English at ") + std::to_string(dpi));
        {
            DisplayScale scale(dpi);
            app = e2e::startTesmarin(L"/c", appData.path);
            dialog = e2e::waitWindow(app.pid, L"TesmarinConfig", 15000);
        }
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(e2e::waitInputIdle(app, 10000));
        wchar_t title[64]{};
        GetWindowTextW(dialog, title, 64);
        ASSERT_EQ(std::wstring(title), korean ? L"tesmarin 설정" : L"tesmarin Settings");

        // The help text is the last static control.
        HWND help = nullptr;
        for (HWND w = GetWindow(GetWindow(dialog, GW_CHILD), GW_HWNDLAST); w && !help;
             w = GetWindow(w, GW_HWNDPREV))
            if (_wcsicmp(e2e::className(w).c_str(), L"Static") == 0) help = w;
        ASSERT_NE(help, nullptr);
        wchar_t text[512]{};
        GetWindowTextW(help, text, 512);
        ASSERT_EQ(win::fromUtf16(text, 512), helpText);

        // The text, wrapped at the box's width in the dialog's font, fits the box, and the
        // box lies within the dialog's client area.
        const RECT box = childRect(help);
        HFONT font =
            CreateFontW(-static_cast<int>(18 * dpi / 96), 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, L"Segoe UI");
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        RECT need{0, 0, box.right - box.left, 0};
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        EXPECT_GE(box.bottom - box.top, need.bottom) << "the last line is cut off";
        RECT client{};
        GetClientRect(dialog, &client);
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
        EXPECT_LE(box.bottom, client.bottom);
        EXPECT_LE(box.right, client.right);

        RECT outer{};
        GetWindowRect(dialog, &outer);
        const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
        if (dpi == 96) {
            size96 = size;
            EXPECT_EQ(size.cx, 460);
            EXPECT_GE(size.cy, 330);
        } else {
            EXPECT_EQ(size.cx * 2, size96.cx * 3) << "not 1.5 times as wide";
            EXPECT_NEAR(size.cy, size96.cy * 1.5, size96.cy * 0.05) << "not 1.5 times as high";
        }
        e2e::screenshot(std::wstring(L"setup-") + (korean ? L"ko-" : L"en-") + std::to_wstring(dpi) + L".bmp",
                        outer);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(app.waitExit(10000), std::optional<DWORD>(0));
    }
    SetThreadDpiAwarenessContext(awareness);
}

} // namespace
