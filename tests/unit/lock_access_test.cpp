// What screen readers find on the lock and what they are told, through the providers' own
// methods, as UI Automation calls them in the lock's process.
#include <gtest/gtest.h>
#include <uiautomationclient.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "lock/prompt/access.h"
#include "lock/prompt/elements.h"
#include "lock/prompt/prompt.h"
#include "win/owned.h"
#include "win/utf.h"

namespace {

using lock::View;
using win::Com;

constexpr int W = 1920, H = 1080, left = 100, top = 50;

// A property as text, so that a table can hold it: "I4 50004", "BOOL 1", "BSTR Password", "".
std::string shown(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY: return "";
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_BOOL: return std::string("BOOL ") + (v.boolVal ? "1" : "0");
    case VT_BSTR: return "BSTR " + win::fromUtf16(v.bstrVal, SysStringLen(v.bstrVal));
    default: return "type " + std::to_string(v.vt);
    }
}

std::string property(IRawElementProviderFragment* e, PROPERTYID id) {
    Com<IRawElementProviderSimple> simple;
    if (FAILED(e->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(simple.out()))))
        return "no simple provider";
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = simple->GetPropertyValue(id, &v);
    std::string s = FAILED(hr) ? "failed" : shown(v);
    VariantClear(&v);
    return s;
}

// A lock window's element tree as the providers give it.
struct Readers : testing::Test {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, left, top, W, H, nullptr, nullptr, nullptr, nullptr);
    Com<IRawElementProviderFragment> root;

    void SetUp() override {
        ASSERT_NE(window, nullptr);
        lock::registerRoot(window); // as a lock window's WM_CREATE does
        Com<IRawElementProviderSimple> simple;
        *simple.out() = lock::providerOf(window);
        ASSERT_TRUE(simple) << "no uiautomationcore.dll";
        ASSERT_EQ(simple->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(root.out())),
                  S_OK);
    }
    void TearDown() override {
        lock::forgetReaders(window);
        DestroyWindow(window);
    }
    void show(const View& v, bool primary = true) { lock::showToReaders(window, primary, W, H, v, 0); }

    static Com<IRawElementProviderFragment> go(IRawElementProviderFragment* from, NavigateDirection d) {
        Com<IRawElementProviderFragment> to;
        EXPECT_EQ(from->Navigate(d, to.out()), S_OK);
        return to;
    }
    // The window's children, first to last, checked against last to first and their parent.
    std::vector<Com<IRawElementProviderFragment>> children() {
        std::vector<Com<IRawElementProviderFragment>> out;
        for (Com<IRawElementProviderFragment> c = go(root.p, NavigateDirection_FirstChild); c;) {
            Com<IRawElementProviderFragment> next = go(c.p, NavigateDirection_NextSibling);
            Com<IRawElementProviderFragment> parent = go(c.p, NavigateDirection_Parent);
            EXPECT_EQ(parent.p, root.p) << "a child's parent is not its window";
            out.push_back(std::move(c));
            c = std::move(next);
        }
        Com<IRawElementProviderFragment> last = go(root.p, NavigateDirection_LastChild);
        for (size_t i = out.size(); i-- > 0;) {
            EXPECT_EQ(property(last.p, UIA_AutomationIdPropertyId), property(out[i].p, UIA_AutomationIdPropertyId));
            if (!last) break;
            last = go(last.p, NavigateDirection_PreviousSibling);
        }
        EXPECT_FALSE(last) << "more children backwards than forwards";
        return out;
    }
};

View clockView(bool korean, bool windowsLook) {
    View v;
    v.time = "9:41";
    v.date = korean ? "3월 5일 화요일" : "Tuesday, March 5";
    v.name = "Ann";
    v.korean = korean;
    v.windowsLook = windowsLook;
    return v;
}
View promptView(bool korean, bool windowsLook, std::string message) {
    View v = clockView(korean, windowsLook);
    v.prompt = true;
    v.time = v.date = "";
    v.message = std::move(message);
    return v;
}
// The owner's message, read before everything else; whole, though a long one is drawn with "…".
View withMessage(View v, std::string message) {
    v.lockMessage = std::move(message);
    return v;
}
// On a touch screen: the On-Screen Keyboard's button shows on the prompt view.
View touch(View v) {
    v.keyboard = true;
    return v;
}

TEST_F(Readers, EachViewShowsItsElementsInBothLanguagesAndLooks) {
    // One row per element, in reading order after the window: its properties as the provider
    // gives them.
    struct Row {
        const char *id, *type;
        std::string name;
        const char *password, *focusable, *focus, *live, *offscreen;
    };
    const char *pane = "I4 50033", *text = "I4 50020", *edit = "I4 50004", *button = "I4 50000", *yes = "BOOL 1",
               *no = "BOOL 0";
    struct Case {
        const char* what;
        View view;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"clock, English, own look",
         clockView(false, false),
         {{"BSTR clock", text, "BSTR 9:41, Tuesday, March 5", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin password", yes, yes, yes, "", yes}}},
        {"clock, Korean, Windows look",
         clockView(true, true),
         {{"BSTR clock", text, "BSTR 9:41, 3월 5일 화요일", no, no, no, "", no},
          {"BSTR password", edit, "BSTR 암호", yes, yes, yes, "", yes}}},
        {"prompt, English, Windows look",
         promptView(false, true, ""),
         {{"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR Password", yes, yes, yes, "", no}}},
        {"prompt, Korean, own look, wrong password",
         promptView(true, false, std::string(lock::wrongPasswordText(true))),
         {{"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin 암호", yes, yes, yes, "", no},
          {"BSTR message", text, "BSTR 암호가 틀렸습니다. 다시 시도하세요.", no, no, no, "I4 2", no}}},
        {"prompt, English, lock-out", promptView(false, false, std::string(lock::lockoutText(false))),
         {{"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin password", yes, yes, yes, "", no},
          {"BSTR message", text, "BSTR Try again later.", no, no, no, "I4 2", no}}},
        {"clock, English, touch screen: no button yet",
         touch(clockView(false, false)),
         {{"BSTR clock", text, "BSTR 9:41, Tuesday, March 5", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin password", yes, yes, yes, "", yes}}},
        {"prompt, English, own look, touch screen, a message",
         touch(promptView(false, false, "Caps Lock is on")),
         {{"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin password", yes, yes, yes, "", no},
          {"BSTR message", text, "BSTR Caps Lock is on", no, no, no, "I4 2", no},
          {"BSTR keyboard", button, "BSTR On-Screen Keyboard", no, no, no, "", no}}},
        {"clock, Korean, own look, the owner's message",
         withMessage(clockView(true, false), "곧 돌아와요 \xF0\x9F\x98\x80"),
         {{"BSTR lockMessage", text, "BSTR 곧 돌아와요 \xF0\x9F\x98\x80", no, no, no, "", no},
          {"BSTR clock", text, "BSTR 9:41, 3월 5일 화요일", no, no, no, "", no},
          {"BSTR password", edit, "BSTR tesmarin 암호", yes, yes, yes, "", yes}}},
        {"prompt, English, Windows look, the owner's message and a wrong password",
         withMessage(promptView(false, true, std::string(lock::wrongPasswordText(false))), std::string(200, 'x')),
         {{"BSTR lockMessage", text, "BSTR " + std::string(200, 'x'), no, no, no, "", no},
          {"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR Password", yes, yes, yes, "", no},
          {"BSTR message", text, "BSTR " + std::string(lock::wrongPasswordText(false)), no, no, no, "I4 2", no}}},
        {"prompt, Korean, Windows look, touch screen",
         touch(promptView(true, true, "")),
         {{"BSTR name", text, "BSTR Ann", no, no, no, "", no},
          {"BSTR password", edit, "BSTR 암호", yes, yes, yes, "", no},
          {"BSTR keyboard", button, "BSTR 화상 키보드", no, no, no, "", no}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.view);
        EXPECT_EQ(property(root.p, UIA_ControlTypePropertyId), pane);
        EXPECT_EQ(property(root.p, UIA_NamePropertyId), "BSTR tesmarin");
        const auto kids = children();
        ASSERT_EQ(kids.size(), c.rows.size());
        for (size_t i = 0; i < kids.size(); ++i) {
            const Row& r = c.rows[i];
            SCOPED_TRACE(r.id);
            IRawElementProviderFragment* e = kids[i].p;
            EXPECT_EQ(property(e, UIA_AutomationIdPropertyId), r.id);
            EXPECT_EQ(property(e, UIA_ControlTypePropertyId), r.type);
            EXPECT_EQ(property(e, UIA_NamePropertyId), r.name);
            EXPECT_EQ(property(e, UIA_IsPasswordPropertyId), r.password);
            EXPECT_EQ(property(e, UIA_IsKeyboardFocusablePropertyId), r.focusable);
            EXPECT_EQ(property(e, UIA_HasKeyboardFocusPropertyId), r.focus);
            EXPECT_EQ(property(e, UIA_LiveSettingPropertyId), r.live);
            EXPECT_EQ(property(e, UIA_IsOffscreenPropertyId), r.offscreen);
        }
        // The window's focus is the field, on both views.
        Com<IRawElementProviderFragmentRoot> fragmentRoot;
        ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot),
                                       reinterpret_cast<void**>(fragmentRoot.out())),
                  S_OK);
        Com<IRawElementProviderFragment> focus;
        ASSERT_EQ(fragmentRoot->GetFocus(focus.out()), S_OK);
        ASSERT_TRUE(focus);
        EXPECT_EQ(property(focus.p, UIA_AutomationIdPropertyId), "BSTR password");
    }
}

// Where each element is on the screen, and what is at a point: the screen's layout, offset
// by the window's place.
TEST_F(Readers, ElementsLieWhereTheyAreDrawn) {
    show(touch(promptView(false, false, "Caps Lock is on")));
    Com<IRawElementProviderFragmentRoot> fragmentRoot;
    ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), reinterpret_cast<void**>(fragmentRoot.out())),
              S_OK);
    const struct {
        const char* id;
        UiaRect rect;
    } expected[] = {
        {"BSTR name", {left + 0.0, top + 596.0, 1920, 60}},
        {"BSTR password", {left + 800.0, top + 686.0, 320, 44}},
        {"BSTR message", {left + 0.0, top + 746.0, 1920, 40}},
        {"BSTR keyboard", {left + 1816.0, top + 976.0, 64, 64}},
    };
    const auto kids = children();
    ASSERT_EQ(kids.size(), std::size(expected));
    for (size_t i = 0; i < kids.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        UiaRect r{};
        ASSERT_EQ(kids[i]->get_BoundingRectangle(&r), S_OK);
        EXPECT_EQ(r.left, expected[i].rect.left);
        EXPECT_EQ(r.top, expected[i].rect.top);
        EXPECT_EQ(r.width, expected[i].rect.width);
        EXPECT_EQ(r.height, expected[i].rect.height);
        Com<IRawElementProviderFragment> hit;
        ASSERT_EQ(fragmentRoot->ElementProviderFromPoint(r.left + 1, r.top + 1, hit.out()), S_OK);
        ASSERT_TRUE(hit);
        EXPECT_EQ(property(hit.p, UIA_AutomationIdPropertyId), expected[i].id);
    }
    Com<IRawElementProviderFragment> nothing;
    ASSERT_EQ(fragmentRoot->ElementProviderFromPoint(left + 5, top + 5, nothing.out()), S_OK);
    EXPECT_FALSE(nothing) << "a point on the window alone is the window";
    // The field off screen on the clock view has no place to be hit at.
    show(clockView(false, false));
    const auto clockKids = children();
    ASSERT_EQ(clockKids.size(), 2u);
    UiaRect r{1, 1, 1, 1};
    ASSERT_EQ(clockKids[1]->get_BoundingRectangle(&r), S_OK);
    EXPECT_EQ(r.width * r.height, 0);
}

// Other monitors' windows, and the first frame before the texts, are a bare pane. An element
// kept across a repaint that took it away, or across its window's end, answers that it is gone.
TEST_F(Readers, BarePanesAndElementsThatAreGone) {
    show(clockView(false, false), false);
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(property(root.p, UIA_NamePropertyId), "BSTR tesmarin");
    View bare = promptView(false, false, "message");
    bare.bare = true;
    show(bare);
    EXPECT_TRUE(children().empty());

    show(promptView(false, false, "message"));
    auto kids = children();
    ASSERT_EQ(kids.size(), 3u);
    show(promptView(false, false, ""));
    EXPECT_EQ(property(kids[2].p, UIA_NamePropertyId), "failed");
    VARIANT v;
    VariantInit(&v);
    Com<IRawElementProviderSimple> message;
    ASSERT_EQ(kids[2]->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(message.out())), S_OK);
    EXPECT_EQ(message->GetPropertyValue(UIA_NamePropertyId, &v), static_cast<HRESULT>(0x80040201) /* element not available */);
    EXPECT_EQ(property(kids[1].p, UIA_NamePropertyId), "BSTR tesmarin password") << "the field stays";

    lock::forgetReaders(window);
    EXPECT_EQ(property(root.p, UIA_NamePropertyId), "failed");
    EXPECT_EQ(property(kids[1].p, UIA_NamePropertyId), "failed");
}

// Every property and pattern of every element, with three characters typed: none gives a
// character, and nothing differs from the same view with none typed, so not even the count
// is told (the readers' own key echo says "star" or "hidden" per key in a password field).
TEST_F(Readers, NothingTypedReachesAnyElement) {
    const std::wstring typed = L"\u0416\u00A7\u263A"; // Ж§☺, in none of the texts
    lock::LockState state;
    state.promptShown = true;
    state.capsLock = true;
    for (const wchar_t unit : typed) lock::onChar(state, unit);
    ASSERT_EQ(state.typed, typed);
    const auto viewOf = [](const lock::LockState& s) {
        View v = promptView(false, false, std::string(lock::messageLine(s, false)));
        v.maskCount = s.typed.size();
        return v;
    };
    const auto everything = [this] {
        std::vector<std::string> all;
        const std::vector<Com<IRawElementProviderFragment>> kids = children();
        std::vector<IRawElementProviderFragment*> elements{root.p};
        for (const auto& k : kids) elements.push_back(k.p);
        for (IRawElementProviderFragment* e : elements) {
            for (PROPERTYID id = 30000; id < 30200; ++id) all.push_back(property(e, id));
            Com<IRawElementProviderSimple> simple;
            e->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(simple.out()));
            for (PATTERNID id = 10000; id < 10050; ++id) {
                Com<IUnknown> pattern;
                EXPECT_EQ(simple->GetPatternProvider(id, pattern.out()), S_OK);
                EXPECT_FALSE(pattern) << "pattern " << id;
            }
        }
        return all;
    };
    show(viewOf(state));
    const std::vector<std::string> withTyped = everything();
    for (const std::string& value : withTyped)
        for (const wchar_t unit : typed)
            EXPECT_EQ(value.find(win::fromUtf16(&unit, 1)), std::string::npos) << value;

    lock::LockState none = state;
    none.typed.clear();
    show(viewOf(none));
    EXPECT_EQ(everything(), withTyped);
}

// What readers hear as the lock's state changes, driven by the prompt's own rules.
TEST(ReadersHear, FocusWhenTheLockShowsOrThePromptAppearsAndEachMessageOnce) {
    lock::LockState state;
    lock::TimePoint t{};
    const lock::Clock clock = [&t] { return t; };
    const lock::Verifier wrong = [](const std::string&) { return lock::Verdict::wrong; };
    lock::Heard heard;
    bool bare = true;
    const auto step = [&] {
        View v;
        v.bare = bare;
        v.prompt = state.promptShown;
        v.maskCount = state.typed.size();
        v.message = lock::messageLine(state, false);
        v.spoken = state.spoken;
        return lock::hear(heard, v, state.answers);
    };
    const auto key = [&](unsigned vk) { lock::onKeyDown(state, vk, clock, wrong, false); };
    const auto type = [&](const wchar_t* s) {
        for (; *s; ++s) lock::onChar(state, *s);
    };
    using News = lock::News;
    const News nothing{}, focus{.focus = true}, message{.message = true}, both{.focus = true, .message = true};

    EXPECT_EQ(step(), nothing) << "the first frame shows no text yet";
    bare = false;
    EXPECT_EQ(step(), focus) << "the lock shows";
    EXPECT_EQ(step(), nothing) << "a clock tick";
    key('A');
    EXPECT_EQ(step(), focus) << "the prompt appears";
    type(L"abc");
    EXPECT_EQ(step(), nothing) << "typing";
    key(VK_RETURN);
    EXPECT_EQ(step(), message) << "a wrong password";
    EXPECT_EQ(step(), nothing) << "a repaint";
    key(VK_RETURN);
    EXPECT_EQ(step(), message) << "the same message again, for another Enter";
    type(L"x");
    EXPECT_EQ(step(), nothing) << "typing clears the message";
    state.capsLock = true;
    EXPECT_EQ(step(), message) << "Caps Lock";
    type(L"y");
    EXPECT_EQ(step(), nothing) << "the Caps Lock line stays";
    state.capsLock = false;
    key(VK_ESCAPE);
    EXPECT_EQ(step(), nothing) << "back to the clock";
    state.msgLine = "hook failure";
    key(VK_SHIFT);
    EXPECT_EQ(step(), both) << "the prompt appears with a message";

    // The lock-out: said with its length as it starts, its message when Enter meets it, once
    // per Enter, never per second, and its end once.
    key(VK_ESCAPE);
    key(VK_SHIFT);
    for (int i = 0; i < 2; ++i) key(VK_RETURN); // the third and fourth wrong passwords
    step();
    key(VK_RETURN);
    EXPECT_EQ(state.spoken, "Too many wrong passwords. Try again in 30 seconds.");
    EXPECT_EQ(step(), message) << "the lock-out starts";
    const lock::TimePoint end = state.lockedUntil;
    key(VK_RETURN);
    EXPECT_EQ(state.msgLine, lock::lockoutText(false));
    EXPECT_EQ(step(), message) << "Enter meets the lock-out";
    for (int s = 1; s <= 40; ++s) {
        t += std::chrono::seconds(1);
        const bool said = lock::sayLockoutEnd(state, t, false);
        EXPECT_EQ(said, t == end) << "second " << s;
        EXPECT_EQ(step(), said ? message : nothing) << "second " << s;
    }
    EXPECT_EQ(state.spoken, "You can type the password again.");
}

// The tree's walk, the point and the focus as plain functions, on a prompt view with a message
// (pane, name, field, message) and on a bare pane.
TEST(ReaderTree, NeighboursPointsAndFocus) {
    using lock::Direction;
    using lock::Part;
    View v;
    v.prompt = true;
    v.name = "Ann";
    v.message = "Caps Lock is on";
    const std::vector<lock::Element> all = lock::elementsOf(v, true, W, H), bare = lock::elementsOf(View{}, false, W, H);
    ASSERT_EQ(all.size(), 4u);
    const std::optional<Part> none;
    struct Case {
        Part from;
        Direction d;
        std::optional<Part> to;
    } cases[] = {
        {Part::window, Direction::firstChild, Part::name},     {Part::window, Direction::lastChild, Part::message},
        {Part::window, Direction::parent, none},               {Part::window, Direction::nextSibling, none},
        {Part::name, Direction::parent, Part::window},         {Part::name, Direction::previousSibling, none},
        {Part::name, Direction::nextSibling, Part::field},     {Part::field, Direction::previousSibling, Part::name},
        {Part::message, Direction::nextSibling, none},         {Part::field, Direction::firstChild, none},
        {Part::clock, Direction::parent, none}, // not on this view
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock::neighbour(all, c.from, c.d), c.to) << int(c.from) << " in direction " << int(c.d);
    EXPECT_EQ(lock::neighbour(bare, Part::window, Direction::firstChild), none) << "a bare pane has no children";

    const lock::Element& field = *lock::elementOf(all, Part::field);
    EXPECT_EQ(lock::partAt(all, field.box.left, field.box.top), Part::field);
    EXPECT_EQ(lock::partAt(all, field.box.right, field.box.top), none) << "the right edge is outside";
    EXPECT_EQ(lock::partAt(all, 0, 0), none) << "the pane itself";
    EXPECT_EQ(lock::focusedPart(all), Part::field);
    EXPECT_EQ(lock::focusedPart(bare), none);

    View clock;
    clock.time = "9:41";
    const std::vector<lock::Element> onClock = lock::elementsOf(clock, true, W, H);
    const lock::Element& hidden = *lock::elementOf(onClock, Part::field);
    EXPECT_EQ(lock::partAt(onClock, hidden.box.left, hidden.box.top), none) << "an element off screen is never hit";
}

TEST(ReaderTree, ControlTypesAndAutomationIds) {
    using lock::Part;
    using lock::Role;
    // UIA_EditControlTypeId, UIA_TextControlTypeId, UIA_PaneControlTypeId and
    // UIA_ButtonControlTypeId, which MinGW's headers lack.
    EXPECT_EQ(lock::controlTypeOf(Role::edit), 50004);
    EXPECT_EQ(lock::controlTypeOf(Role::text), 50020);
    EXPECT_EQ(lock::controlTypeOf(Role::pane), 50033);
    EXPECT_EQ(lock::controlTypeOf(Role::button), 50000);
    const std::pair<Part, const char*> ids[] = {{Part::window, ""},         {Part::clock, "clock"},
                                                {Part::name, "name"},       {Part::field, "password"},
                                                {Part::message, "message"}, {Part::keyboard, "keyboard"}};
    for (const auto& [part, id] : ids) EXPECT_EQ(lock::automationIdOf(part), id);
}

} // namespace
