// The lock screen as a user meets it: start it, look, type, get it wrong, get it right.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <optional>
#include <string>
#include "harness.h"
#include "policy_keys.h"
#include "win/instance.h"
#include "lock/screen/cachefile.h"
#include "lock/screen/layout.h"
#include "store/base64.h"
#include "store/password.h"
#include "win/ime.h"
#include "win/owned.h"

namespace {

constexpr COLORREF flat = RGB(0x1F, 0x3B, 0x6E);
constexpr int clockDim = 40, promptDim = 110;

struct LockScreen : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process lock;
    HWND window = nullptr;
    int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);

    void savePassword(const std::string& password) {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword(password), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    void start(e2e::EnvVars env = {}, const wchar_t* args = L"/s",
               const std::wstring& exe = e2e::tesmarinExe()) {
        env.emplace_back(L"APPDATA", appData.path);
        lock = e2e::start(exe, args, env);
        ASSERT_NE(lock.process, nullptr);
        window = e2e::waitWindow(lock.pid, L"TesmarinLock", 15000);
        ASSERT_NE(window, nullptr);
        // Keys go where the pointer is when no window manager runs.
        SetCursorPos(W / 2, H / 2);
        ASSERT_TRUE(
            e2e::waitUntil([&] { return corner() != CLR_INVALID && corner() != RGB(0, 0, 0); }, 5000));
        // Keys typed before the lock has the foreground are swallowed, as any key is then.
        ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", 5000), nullptr) << "the lock has no focus";
    }
    // The test copy whose Windows' lock is only recorded in a file (tesmarin_seam_session), for a
    // test in which the guard may hand over: on Windows a real one would lock this session.
    void startWithSession(const wchar_t* args = L"/s") {
        ASSERT_TRUE(e2e::writeFile(appData.file(L"session.txt"), "unlocked"));
        start({{L"TESMARIN_SEAM_SESSION", appData.file(L"session.txt")}}, args,
              e2e::binDir() + L"\\tesmarin_seam_session.exe");
    }
    COLORREF corner() const { return e2e::pixelAt(20, H - 20); }
    bool showsView(int dim) {
        return e2e::waitUntil([&] { return corner() == e2e::dimmed(flat, dim); },
                              3000); // exactly the blend formula
    }
    // Pixels brighter than any placeholder or dimmed background in the rectangle.
    int brightPixels(RECT r) {
        int n = 0;
        for (COLORREF c : e2e::readPixels(r))
            if (GetRValue(c) > 235 && GetGValue(c) > 235 && GetBValue(c) > 235) ++n;
        return n;
    }
    // The box text rectangle above the underline.
    RECT boxText() const { return {814 * W / 1920, 686 * H / 1080, 1120 * W / 1920, 724 * H / 1080}; }
    RECT messageLine() const { return {0, 746 * H / 1080, W, 786 * H / 1080}; }
    void enter(const std::wstring& text) {
        e2e::typeText(text);
        e2e::pressKey(VK_RETURN);
    }
    bool stillLockedAfter(DWORD ms) { return !lock.waitExit(ms).has_value(); }
    std::wstring passwordFile() const { return appData.file(L"Tesmarin\\password.json"); }
    // Lock screens of other processes than this test's lock.
    size_t otherLocks() const {
        struct Search {
            DWORD self;
            size_t n;
        } search{lock.pid, 0};
        EnumWindows(
            [](HWND w, LPARAM lp) -> BOOL {
                auto* s = reinterpret_cast<Search*>(lp);
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid != s->self && e2e::className(w) == L"TesmarinLock") ++s->n;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.n;
    }
};

TEST_F(LockScreen, CoversTheScreenAndOnlyThePasswordEndsIt) {
    savePassword("right pw");
    start();

    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, W);
    EXPECT_EQ(r.bottom, H);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE), ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(showsView(clockDim)) << std::hex << corner();

    // The first key reveals the prompt and is also its first character.
    e2e::typeText(L"w");
    EXPECT_TRUE(showsView(promptDim)) << std::hex << corner();
    EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(boxText()) > 0; }, 3000)) << "no mask dot";
    EXPECT_EQ(brightPixels(messageLine()), 0);

    enter(L"rong");
    EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(messageLine()) > 0; }, 5000))
        << "no wrong-password message";
    EXPECT_EQ(brightPixels(boxText()), 0) << "the typed text stays after a wrong password";
    EXPECT_TRUE(stillLockedAfter(300));

    // Closing it does nothing.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(stillLockedAfter(300));

    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

// Damaged records are wrong passwords at once; the lock stays up and a sound record
// written afterwards unlocks it.
TEST_F(LockScreen, DamagedPasswordFilesAnswerAtOnceAndKeepTheLockUp) {
    const std::string salt = store::base64Encode("0123456789abcdef");
    const struct Fixture {
        const char* what;
        std::string content;
    } fixtures[] = {
        // Trailing blanks keep it valid JSON holding the right password: its size alone damages it.
        {"10 MB file", std::string("pending") + std::string(10'000'000, ' ')},
        {"4 KiB hash at 200000 rounds", R"({"salt":")" + salt + R"(","hash":")" +
                                            store::base64Encode(std::string(4096, 'h')) +
                                            R"(","rounds":200000})"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        savePassword("right pw");
        std::string content = f.content;
        if (content.starts_with("pending")) content = *e2e::readFile(passwordFile()) + content.substr(7);
        ASSERT_TRUE(e2e::writeFile(passwordFile(), content));
        start();
        enter(L"right pw");
        EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(messageLine()) > 0; }, 3000))
            << "no wrong-password message";
        EXPECT_TRUE(stillLockedAfter(300));
        // Escape still answers after the check.
        e2e::pressKey(VK_ESCAPE);
        EXPECT_TRUE(showsView(clockDim));
        savePassword("right pw");
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
}

// The hook's timing file is the bench's alone: named from outside, it could overwrite any file.
TEST_F(LockScreen, TheShippedProgramWritesNoTimingFile) {
    savePassword("right pw");
    const std::wstring target = appData.file(L"times.txt");
    start({{L"TESMARIN_HOOK_TIMES", target}});
    e2e::pressKey(VK_SHIFT);
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
    EXPECT_FALSE(e2e::readFile(target).has_value());
}

// Any program can post WM_QUIT to the lock's threads; only the password ends it.
TEST_F(LockScreen, PostedQuitDoesNotUnlock) {
    savePassword("right pw");
    start();
    for (DWORD thread : e2e::threadsOf(lock.pid)) PostThreadMessageW(thread, WM_QUIT, 0, 0);
    EXPECT_TRUE(stillLockedAfter(1000));
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

// The lock answers the screen-saver command itself: handed on to DefWindowProc it would
// start the screen saver, a second tesmarin lock, on Windows. Wine starts none, but its
// DefWindowProc opens its About box for SC_SCREENSAVE with the low bits 1 (bits the system
// may set in any WM_SYSCOMMAND), which shows where the command went.
TEST_F(LockScreen, AnswersTheScreenSaverCommandItself) {
    savePassword("right pw");
    start();
    PostMessageW(window, WM_SYSCOMMAND, SC_SCREENSAVE | 1, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    // Posted messages are taken before keys: once the key shows the prompt, both commands
    // have been handled, and a box would have taken the key.
    e2e::typeText(L"x");
    EXPECT_TRUE(showsView(promptDim)) << "the key went elsewhere";
    EXPECT_EQ(e2e::waitWindow(lock.pid, L"#32770", 0), nullptr) << "the command went to DefWindowProc";
    EXPECT_EQ(otherLocks(), 0u);
    e2e::pressKey(VK_ESCAPE);
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

constexpr char abnormalEnd[] = "잠긴 척 비정상 종료: ", windowsLock[] = "Windows 잠금\r\n";
// A watcher waits for Windows' lock to show, asking for it up to three times, five seconds each.
constexpr DWORD handOverMs = 20000;

// Hand-overs go to the test copy's session (tesmarin_seam_session), which records Windows' lock
// in a file: Wine implements none, and on Windows a real one would lock this session for every
// later test.
struct HandOver : LockScreen {
    e2e::Process watcher; // opened, not started, by the test

    std::string log() const { return e2e::readFile(appData.file(L"Tesmarin\\tesmarin.log")).value_or(""); }
    void startWatched(const wchar_t* args) {
        watcher.kill(); // the last one's handle
        startWithSession(args);
        watcher.pid = e2e::waitWatcher(lock.pid, 10000);
        ASSERT_NE(watcher.pid, 0u) << "no watcher";
        watcher.process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                      FALSE, watcher.pid);
        ASSERT_NE(watcher.process, nullptr);
    }
    // The abnormal end with its code, then Windows' lock confirmed.
    bool handedOver(DWORD code) const {
        const std::string text = log(), entry = abnormalEnd + std::to_string(code) + "\r\n";
        const size_t at = text.find(entry);
        return at != std::string::npos && text.find(windowsLock, at) != std::string::npos;
    }
    bool waitHandedOver(DWORD code) const {
        return e2e::waitUntil([&] { return handedOver(code); }, 15000);
    }
};

TEST_F(HandOver, AnEndWithoutThePasswordLocksWindowsInEveryLockMode) {
    savePassword("right pw");
    for (const wchar_t* args : {L"/s", L"lock"}) {
        SCOPED_TRACE(std::string("mode ") + (args[0] == L'/' ? "/s" : "lock"));
        DeleteFileW(appData.file(L"Tesmarin\\tesmarin.log").c_str());

        // The lock ended from outside: the watcher hands over and ends.
        startWatched(args);
        TerminateProcess(lock.process, 7);
        EXPECT_TRUE(waitHandedOver(7)) << log();
        EXPECT_TRUE(watcher.waitExit(handOverMs).has_value()) << "the watcher stays";

        // The watcher ended from outside: the lock hands over and stays up.
        startWatched(args);
        TerminateProcess(watcher.process, 5);
        EXPECT_TRUE(waitHandedOver(5)) << log();
        // Still up after its hand-over, and still answering: a key shows the prompt.
        e2e::typeText(L"x");
        EXPECT_TRUE(showsView(promptDim)) << "the lock went with its watcher";
        e2e::pressKey(VK_ESCAPE);
        EXPECT_TRUE(showsView(clockDim));
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);

        // The right password: no entry, and the watcher is gone before the lock.
        DeleteFileW(appData.file(L"Tesmarin\\tesmarin.log").c_str());
        startWatched(args);
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
        EXPECT_EQ(watcher.waitExit(0), 0u) << "the watcher outlived the lock";
        EXPECT_EQ(log().find(abnormalEnd), std::string::npos) << log();
        EXPECT_EQ(log().find("Windows 잠금"), std::string::npos) << log(); // asked for, confirmed or not
    }
}

// Ended from outside with code 0, the lock did not announce an unlock: the watcher hands over.
TEST_F(HandOver, AnEndWithCodeZeroFromOutsideHandsOver) {
    savePassword("right pw");
    startWatched(L"/s");
    TerminateProcess(lock.process, 0);
    EXPECT_TRUE(waitHandedOver(0)) << log();
    EXPECT_TRUE(watcher.waitExit(handOverMs).has_value());
}

// Task Manager's "End process tree" ends the lock with every process below it: the watcher
// is not below it, so it hands over.
TEST_F(HandOver, EndingTheLocksProcessTreeHandsOver) {
    savePassword("right pw");
    startWatched(L"/s");
    const DWORD parent = e2e::parentOf(watcher.pid);
    EXPECT_NE(parent, lock.pid) << "the watcher is the lock's child";
    for (DWORD pid : e2e::processTree(lock.pid)) EXPECT_NE(pid, watcher.pid) << "the watcher is in the lock's tree";
    e2e::endProcessTree(lock.pid, 1);
    EXPECT_TRUE(waitHandedOver(1)) << log();
    EXPECT_TRUE(watcher.waitExit(handOverMs).has_value());
}

// Another program's window with an edit field, on a thread of this test that keeps taking
// the foreground back while `grabbing` holds, as a message box or a launched program would.
struct Intruder {
    HWND window = nullptr, field = nullptr;
    std::atomic<bool> grabbing{true}, quit{false};
    std::atomic<DWORD> threadId{0};
    std::thread thread;

    Intruder() {
        std::atomic<bool> ready{false};
        thread = std::thread([&] {
            window = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 80,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            field = window;
            threadId = GetCurrentThreadId();
            ready = true;
            SetTimer(nullptr, 0, 50, nullptr);
            MSG msg;
            while (!quit && GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.message == WM_TIMER && grabbing && GetForegroundWindow() != window) {
                    SetForegroundWindow(window);
                    SetFocus(field);
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            DestroyWindow(window);
        });
        e2e::waitUntil([&] { return ready.load(); }, 5000);
    }
    ~Intruder() {
        quit = true;
        PostThreadMessageW(threadId, WM_NULL, 0, 0);
        thread.join();
    }
    std::wstring text() const {
        wchar_t buffer[64]{};
        SendMessageW(field, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
};

// Windows often refuses a lock started by the tray the foreground. Whatever window stays in
// front, the password typed goes to the lock, and nothing of it to that window.
TEST_F(LockScreen, ThePasswordReachesTheLockWhileAnotherWindowHoldsTheForeground) {
    // Another window in front while the user types is what the guard hands over for.
    savePassword("Right pw1");
    startWithSession();
    Intruder intruder;
    ASSERT_TRUE(e2e::waitUntil([&] { return GetForegroundWindow() == intruder.window; }, 3000))
        << "the helper never held the foreground";
    // Shift and a digit too: the characters come from the keys through the layout.
    e2e::typeText(L"x");
    e2e::pressKey(VK_ESCAPE);
    e2e::typeText(L"Right");
    e2e::pressKey(VK_SPACE);
    e2e::pressKey('P');
    e2e::pressKey('W');
    e2e::pressKey('1');
    EXPECT_EQ(GetForegroundWindow(), intruder.window) << "the helper let go while typing";
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(10000), 0u) << "the password typed did not unlock";
    EXPECT_TRUE(intruder.text().empty()) << "typed behind the lock";
}

// The wrong key with the wrong character: Shift from the hook's own record of it.
TEST_F(LockScreen, KeysTypedWhileAnotherWindowHoldsTheForegroundKeepTheirShift) {
    // Another window in front while the user types is what the guard hands over for.
    savePassword("AB");
    startWithSession();
    Intruder intruder;
    ASSERT_TRUE(e2e::waitUntil([&] { return GetForegroundWindow() == intruder.window; }, 3000));
    e2e::pressKey(VK_SPACE); // reveals the prompt; a space is then its first character
    e2e::pressKey(VK_BACK);
    e2e::keyDown(VK_LSHIFT);
    e2e::pressKey('A');
    e2e::pressKey('B');
    e2e::keyUp(VK_LSHIFT);
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(10000), 0u);
    EXPECT_TRUE(intruder.text().empty()) << "typed behind the lock";
}

// A modal loop on the lock's thread (a message box here; a COM call that pumps messages while it
// waits may run one) drops every message posted to the thread rather than to a window. Keys
// typed meanwhile wait for the lock's own loop and arrive after it, every one, in order, with
// their Shift: one wrong password counted, then the right one unlocks.
TEST_F(LockScreen, KeysTypedWhileAModalLoopHoldsTheLockAllArriveAfterIt) {
    savePassword("Right pw");
    const std::wstring seam = appData.file(L"modal");
    start({{L"TESMARIN_SEAM_MODAL", seam}}, L"/s", e2e::binDir() + L"\\tesmarin_seam_modal.exe");
    ASSERT_TRUE(e2e::writeFile(seam, "")); // the next tick holds the thread in the box
    HWND box = nullptr;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            for (HWND w : e2e::topWindows(lock.pid))
                if (e2e::className(w) == L"#32770") box = w;
            return box != nullptr;
        },
        5000))
        << "no box";
    enter(L"nope");
    e2e::keyDown(VK_LSHIFT);
    e2e::pressKey('R');
    e2e::keyUp(VK_LSHIFT);
    enter(L"ight pw");
    ASSERT_TRUE(IsWindow(box)) << "the keys reached the box";
    // Under Wine SendInput returns once the hooks have answered: what the hook posted for the
    // keys is ahead of this in the lock's message queue, and the box's loop has had it all.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(lock.waitExit(10000), 0u) << "keys typed while the box held the loop were lost";
    EXPECT_EQ(e2e::readFile(seam).value_or("none"), "1") << "wrong passwords counted";
}

TEST_F(LockScreen, TheLockWindowsTakeNoInputMethod) {
    savePassword("right pw");
    start();
    // "No context" only: a window that has one, cannot ask the system or does not answer fails.
    for (HWND w : e2e::topWindows(lock.pid))
        EXPECT_EQ(SendMessageW(w, win::wmHasInputContext, 0, 0), LRESULT(win::InputContext::none))
            << "2: an input context, 3: no input-method support to ask, 0: no answer";
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

// A keyboard hook of this test, installed after the lock's: the newest hook sees keys first.
// Windows removes a hook that answered late without a word, so the lock installs its own
// afresh on every tick, and is first again within a tick or two.
struct LaterHook {
    static inline std::atomic<int> chordKeys{0}; // Windows-key and Tab events seen
    std::atomic<DWORD> threadId{0};
    std::thread thread;
    LaterHook() {
        std::atomic<bool> ready{false};
        thread = std::thread([&] {
            HHOOK hook = SetWindowsHookExW(
                WH_KEYBOARD_LL,
                [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
                    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
                    if (code == HC_ACTION && (k->vkCode == VK_LWIN || k->vkCode == VK_TAB)) ++chordKeys;
                    return CallNextHookEx(nullptr, code, wp, lp);
                },
                GetModuleHandleW(nullptr), 0);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            threadId = GetCurrentThreadId();
            ready = true;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            UnhookWindowsHookEx(hook);
        });
        e2e::waitUntil([&] { return ready.load(); }, 5000);
    }
    ~LaterHook() {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        thread.join();
    }
};

void windowsKeyAndAltTab() {
    e2e::keyDown(VK_LWIN);
    e2e::keyDown('R');
    e2e::keyUp('R');
    e2e::keyUp(VK_LWIN);
    e2e::keyDown(VK_MENU);
    e2e::keyDown(VK_TAB);
    e2e::keyUp(VK_TAB);
    e2e::keyUp(VK_MENU);
}

TEST_F(LockScreen, TheHookIsFirstAgainWithinTicksAndKeepsSwallowing) {
    savePassword("right pw");
    start();
    // The test's hook in front: it sees the keys (unless the lock's tick came in between).
    std::optional<LaterHook> later;
    for (int attempt = 0; attempt < 5 && LaterHook::chordKeys == 0; ++attempt) {
        later.reset();
        later.emplace();
        windowsKeyAndAltTab();
        e2e::waitUntil([] { return LaterHook::chordKeys > 0; }, 500);
    }
    ASSERT_GT(LaterHook::chordKeys, 0) << "the test's hook, newest, never saw the keys";
    // Within a few ticks the lock's hook is in front again and the keys end there.
    EXPECT_TRUE(e2e::waitUntil(
        [] {
            const int before = LaterHook::chordKeys;
            windowsKeyAndAltTab();
            Sleep(100); // the test's hook answers on its own thread
            return LaterHook::chordKeys == before;
        },
        10000))
        << "the lock's hook never came first again";
    // And stays so across many ticks.
    LaterHook::chordKeys = 0;
    const ULONGLONG end = GetTickCount64() + 4000;
    while (GetTickCount64() < end) {
        windowsKeyAndAltTab();
        Sleep(100);
    }
    EXPECT_EQ(LaterHook::chordKeys, 0) << "a Windows-key chord or Alt+Tab got past the lock";
    EXPECT_TRUE(lock.running());
    e2e::pressKey(VK_ESCAPE); // the chords' other keys were typed into the lock
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

TEST_F(LockScreen, CapsLockWarningFollowsTheKey) {
    // The Korean run must not pass in English for want of the locale.
    if (GetEnvironmentVariableW(L"TESMARIN_EXPECT_KOREAN", nullptr, 0) > 0) {
        ASSERT_TRUE(win::isKoreanLocale(win::localeName())) << "the Korean locale is missing";
    }
    savePassword("right pw");
    const bool windowsLook = true;
    for (bool look : {false, windowsLook}) {
        SCOPED_TRACE(look ? "Windows look" : "own look");
        ASSERT_TRUE(e2e::writeFile(appData.file(L"Tesmarin\\settings.json"),
                                   look ? R"({"windowsStyle":true})" : R"({"windowsStyle":false})"));
        start();
        // The prompt, with nothing typed. By a key: a click can move the X focus, at which Wine
        // sets Caps Lock back to the X server's state.
        e2e::pressKey(VK_SHIFT);
        ASSERT_TRUE(showsView(promptDim));
        const std::wstring name = std::wstring(L"lock-caps-") + (look ? L"windows-" : L"own-") +
                                  (win::isKoreanLocale(win::localeName()) ? L"ko" : L"en");
        // Whatever the key's state at the start, the line follows each press at once.
        const bool wasOn = brightPixels(messageLine()) > 0;
        for (const bool on : {!wasOn, wasOn}) {
            e2e::pressKey(VK_CAPITAL);
            EXPECT_TRUE(e2e::waitUntil([&] { return (brightPixels(messageLine()) > 0) == on; }, 3000))
                << (on ? "no warning" : "the warning stays");
            e2e::screenshot(name + (on ? L"-on.bmp" : L"-off.bmp"), {0, 0, W, H});
        }
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
}

TEST_F(LockScreen, EscapeReturnsToTheClock) {
    savePassword("right pw");
    start();
    e2e::clickAt(W / 2, H / 2); // a click reveals the prompt too
    EXPECT_TRUE(showsView(promptDim));
    e2e::typeText(L"abc");
    EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(boxText()) > 0; }, 3000));
    e2e::pressKey(VK_ESCAPE);
    EXPECT_TRUE(showsView(clockDim));
    // What was typed before Escape is gone: the password alone unlocks.
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

TEST_F(LockScreen, FiveWrongPasswordsLockOut) {
    savePassword("right pw");
    start();
    for (int i = 0; i < 5; ++i) {
        enter(L"nope");
        // Checked and refused: the box is empty and the message shows.
        ASSERT_TRUE(e2e::waitUntil(
            [&] { return brightPixels(messageLine()) > 0 && brightPixels(boxText()) == 0; }, 10000))
            << "attempt " << i + 1;
    }
    enter(L"right pw"); // inside the lock-out: not even checked
    EXPECT_TRUE(stillLockedAfter(2000));
    EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(messageLine()) > 0; }, 3000));
}

// The password file out of reach for a while (a network folder after a resume, a program
// holding it): the record read at the start still tells right from wrong. A deleted file is
// out of reach too, not a reason to refuse every password: that would lock the owner out.
TEST_F(LockScreen, APasswordFileOutOfReachAfterTheStartStillTellsRightFromWrong) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "held without sharing");
        savePassword("right pw");
        start();
        win::OwnedHandle held;
        if (removed) {
            ASSERT_TRUE(DeleteFileW(passwordFile().c_str()));
        } else {
            held.reset(CreateFileW(passwordFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
        }
        enter(L"wrong pw");
        EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(messageLine()) > 0; }, 10000)) << "no refusal";
        EXPECT_TRUE(stillLockedAfter(300));
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
}

// Started while the file is held, the lock has no record: it says so and counts nothing, so
// no lock-out follows however often Enter is pressed.
TEST_F(LockScreen, ALockThatCannotReadThePasswordSaysSoAndCountsNothing) {
    savePassword("right pw");
    win::OwnedHandle held(CreateFileW(passwordFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    start();
    for (int i = 0; i < 6; ++i) {
        enter(L"right pw");
        ASSERT_TRUE(e2e::waitUntil(
            [&] { return brightPixels(messageLine()) > 0 && brightPixels(boxText()) == 0; }, 10000))
            << "attempt " << i + 1;
    }
    e2e::screenshot(L"lock-unreadable-password.bmp", {0, 0, W, H});
    held.reset();
    enter(L"right pw"); // after six refusals, which would have started a lock-out
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

TEST_F(LockScreen, PasswordOutsideTheBasicPlaneUnlocks) {
    savePassword("pw\xF0\x9F\x94\x92!"); // a padlock emoji: two UTF-16 units
    start();
    enter(std::wstring(L"pw") + wchar_t(0xD83D) + wchar_t(0xDD12) + L"!");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

// Blue on the top fifth, green on the bottom fifth, red between.
COLORREF bands(int y, int h) {
    return y < h / 5 ? RGB(0, 0, 255) : y < h * 4 / 5 ? RGB(255, 0, 0) : RGB(0, 255, 0);
}

struct Wallpaper : LockScreen {
    void use(const std::wstring& image) {
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(image.c_str()), 0));
    }
    // The wallpaper is the user's setting: never leave it to the next test.
    void TearDown() override { SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), 0); }
    // A square image on a wide screen: only the middle rows show, so only the red band.
    void showsOnlyTheMiddleBand(int tolerance) {
        savePassword("right pw");
        start();
        const COLORREF red = e2e::dimmed(RGB(255, 0, 0), clockDim);
        e2e::waitUntil([&] { return e2e::closeTo(corner(), red, tolerance); }, 3000);
        const POINT spots[] = {{2, 2}, {W - 3, 2}, {2, H - 3}, {W - 3, H - 3}, {W / 2, H - 40}};
        for (POINT p : spots)
            EXPECT_TRUE(e2e::closeTo(e2e::pixelAt(p.x, p.y), red, tolerance)) << p.x << "," << p.y;
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
    }
};

TEST_F(Wallpaper, BmpIsCoverCropped) {
    const std::wstring image = appData.file(L"wall.bmp");
    ASSERT_TRUE(e2e::writeBmp(image, 1000, 1000, [](int, int y) { return bands(y, 1000); }));
    use(image);
    showsOnlyTheMiddleBand(3);
}

TEST_F(Wallpaper, LargeJpegIsCoverCropped) {
    // Larger than the screen in both directions, so it is brought down to what the screen
    // needs before the crop (Wine's decoder offers no reduced size, so this takes the
    // scaler; the choice of path is a unit test's).
    const std::wstring image = appData.file(L"wall.jpg");
    ASSERT_TRUE(e2e::writeJpeg(image, 3000, 3000, [](int, int y) { return bands(y, 3000); }));
    use(image);
    showsOnlyTheMiddleBand(6); // the codec's loss on flat colour
}

TEST_F(Wallpaper, PngWithAlphaIsCoverCropped) {
    // 32-bit with an alpha channel: the decoder's pixels go through the conversion path.
    const std::wstring image = appData.file(L"wall.png");
    ASSERT_TRUE(e2e::writePng(image, 2000, 2000, [](int, int y) { return bands(y, 2000); }));
    use(image);
    showsOnlyTheMiddleBand(3);
}

TEST_F(Wallpaper, OneOfTheScreensSizeShowsEachPixelInItsPlace) {
    // Nothing to scale or crop: a pixel moved or smoothed on the way shows in this pattern.
    const auto pattern = [](int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF); };
    const std::wstring image = appData.file(L"wall.bmp");
    ASSERT_TRUE(e2e::writeBmp(image, W, H, pattern));
    use(image);
    savePassword("right pw");
    start();
    // Below every text of each view, every pixel is the image's, dimmed.
    const auto wrongIn = [&](const RECT& r, int dim) {
        const std::vector<COLORREF> px = e2e::readPixels(r);
        size_t wrong = px.size() == size_t(W) * size_t(r.bottom - r.top) ? 0 : px.size() + 1;
        for (int y = r.top; !wrong && y < r.bottom; ++y)
            for (int x = 0; x < W; ++x)
                if (!e2e::closeTo(px[size_t(y - r.top) * W + x], e2e::dimmed(pattern(x, y), dim), 1)) ++wrong;
        return wrong;
    };
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return e2e::closeTo(corner(), e2e::dimmed(pattern(20, H - 20), clockDim), 1); }, 10000));
    EXPECT_EQ(wrongIn({0, H / 2, W, H}, clockDim), 0u) << "clock view";
    e2e::pressKey(VK_SHIFT);
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return e2e::closeTo(corner(), e2e::dimmed(pattern(20, H - 20), promptDim), 1); }, 10000));
    EXPECT_EQ(wrongIn({0, H * 7 / 8, W, H}, promptDim), 0u) << "prompt view";
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

TEST_F(Wallpaper, UnreadableFileShowsThePlainColourAndStaysLocked) {
    savePassword("right pw");
    std::string cut;
    {
        const std::wstring whole = appData.file(L"whole.jpg");
        ASSERT_TRUE(e2e::writeJpeg(whole, 640, 480, [](int x, int) { return RGB(x & 0xFF, 0, 0); }));
        cut = e2e::readFile(whole).value_or("").substr(0, 300);
    }
    const struct {
        const wchar_t* name;
        std::optional<std::string> bytes; // none: no such file
        bool plain;                       // a cut file may show what could be decoded of it
    } cases[] = {
        {L"missing.jpg", std::nullopt, true},
        {L"damaged.jpg", std::string(4096, 'Z'), true},
        {L"empty.png", std::string(), true},
        {L"cut.jpg", cut, false},
    };
    for (const auto& c : cases) {
        const std::wstring image = appData.file(c.name);
        if (c.bytes) {
            ASSERT_TRUE(e2e::writeFile(image, *c.bytes));
        }
        use(image);
        start();
        if (c.plain) {
            EXPECT_TRUE(showsView(clockDim)) << c.name;
        }
        EXPECT_TRUE(stillLockedAfter(300)) << c.name;
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u) << c.name;
    }
}

// The prepared pictures kept between locks, in a local application data folder of the test's own.
struct PictureCache : Wallpaper {
    e2e::TempDir local;
    std::wstring file() const { return local.file(L"Tesmarin\\wallpaper.cache"); }
    std::vector<lock::PictureKind> pictures() const {
        return {{W, H, lock::Shade::clock}, {W, H, lock::Shade::prompt}};
    }
    // Locks, waits until the corner shows `colour`, and unlocks; false when it never did.
    bool lockShows(COLORREF colour, int tolerance) {
        start({{L"LOCALAPPDATA", local.path}});
        const bool shown = e2e::waitUntil([&] { return e2e::closeTo(corner(), colour, tolerance); }, 10000);
        enter(L"right pw");
        EXPECT_EQ(lock.waitExit(10000), 0u);
        return shown;
    }
    std::optional<lock::CacheHeader> header() const {
        const std::string bytes = e2e::readFile(file()).value_or("");
        auto h = lock::parseCacheHeader(bytes);
        if (h && h->layout.totalBytes != bytes.size()) return std::nullopt;
        return h;
    }
    // The pixels of rect once screenshots in a row have shown the same for a fifth of a
    // second; empty when they do not within timeoutMs. A frame read as soon as the corner
    // changes can be taken mid-draw and still hold some of what was there before.
    static std::vector<COLORREF> settledPixels(const RECT& rect, DWORD timeoutMs) {
        std::vector<COLORREF> last = e2e::readPixels(rect);
        ULONGLONG since = GetTickCount64();
        const bool settled = e2e::waitUntil(
            [&] {
                std::vector<COLORREF> now = e2e::readPixels(rect);
                if (now == last) return GetTickCount64() - since >= 200;
                last.swap(now);
                since = GetTickCount64();
                return false;
            },
            timeoutMs);
        if (!settled) last.clear();
        return last;
    }
    // Paints the cached clock view one colour, keeping the header: what a lock then shows
    // came from the file.
    void paintCachedClock(COLORREF colour) {
        std::string bytes = e2e::readFile(file()).value_or("");
        const auto h = lock::parseCacheHeader(bytes);
        ASSERT_TRUE(h);
        for (uint64_t at = h->layout.offsets[0]; at + 4 <= h->layout.offsets[1]; at += 4) {
            bytes[at] = char(GetBValue(colour));
            bytes[at + 1] = char(GetGValue(colour));
            bytes[at + 2] = char(GetRValue(colour));
            bytes[at + 3] = 0;
        }
        ASSERT_TRUE(e2e::writeFile(file(), bytes));
    }
};

TEST_F(PictureCache, UsedOnTheNextLockAndMadeAgainWhenDamagedForeignOrStale) {
    savePassword("right pw");
    const std::wstring image = appData.file(L"wall.bmp");
    const COLORREF wall = RGB(200, 120, 40), marker = RGB(0, 255, 0);
    ASSERT_TRUE(e2e::writeBmp(image, 640, 360, [&](int, int) { return wall; }));
    use(image);
    const COLORREF wallClock = e2e::dimmed(wall, clockDim);

    // The first lock makes the file: a header and the primary's two views.
    ASSERT_TRUE(lockShows(wallClock, 2));
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->pictures, pictures());

    // The next lock shows what the file holds.
    paintCachedClock(marker);
    EXPECT_TRUE(lockShows(marker, 0)) << "the cached picture was not used";

    // Whatever is wrong with the file, the wallpaper shows and the file is made again.
    const std::string good = e2e::readFile(file()).value_or("");
    std::string damaged = good;
    damaged[0] = 'X';
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"damaged header", damaged},
        {"cut", good.substr(0, good.size() / 2)},
        {"foreign", std::string(good.size(), '\x5A')},
        {"empty", std::string()},
    };
    for (const auto& b : bad) {
        ASSERT_TRUE(e2e::writeFile(file(), b.bytes));
        EXPECT_TRUE(lockShows(wallClock, 2)) << b.what;
        EXPECT_TRUE(header()) << b.what << ": not made again";
    }

    // A wallpaper written anew (same path) makes the file stale.
    paintCachedClock(marker);
    const COLORREF next = RGB(40, 160, 220);
    ASSERT_TRUE(e2e::writeBmp(image, 640, 480, [&](int, int) { return next; }));
    EXPECT_TRUE(lockShows(e2e::dimmed(next, clockDim), 2)) << "a stale picture was shown";
    paintCachedClock(marker);
    EXPECT_TRUE(lockShows(marker, 0)) << "the remade file was not used";
}

TEST_F(PictureCache, ViewsFromTheFileAreTheViewsMadeInBothLooks) {
    savePassword("right pw");
    const std::wstring image = appData.file(L"wall.bmp");
    ASSERT_TRUE(e2e::writeBmp(image, 1500, 1000, [](int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF); }));
    use(image);
    // Below every text of the clock view, whose time may change between two locks, and left of
    // them, where the strip the texts are drawn in is background alone.
    const RECT lower{0, H / 2, W, H}, leftOfTexts{0, 0, W / 8, H / 2};
    const RECT screen{0, 0, W, H};
    // The reference comes from a lock with no folder for the file, which can only make its
    // views; the next makes them and swaps them for the file's; the last reads them from it.
    const struct {
        const char* what;
        std::wstring localAppData; // empty: the variable is unset
    } runs[] = {{"reference", L""}, {"first lock", local.path}, {"later lock", local.path}};
    for (const bool windowsLook : {false, true}) {
        SCOPED_TRACE(windowsLook ? "Windows look" : "own look");
        ASSERT_TRUE(e2e::writeFile(appData.file(L"Tesmarin\\settings.json"),
                                   std::string("{\"shownWelcome\": true, \"idleMinutes\": 0, \"windowsStyle\": ") +
                                       (windowsLook ? "true" : "false") + "}"));
        DeleteFileW(file().c_str());
        std::vector<COLORREF> views[3][2]; // [run][clock, prompt]
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(runs[run].what);
            start({{L"LOCALAPPDATA", runs[run].localAppData}});
            // The picture is in once the corner is no longer the plain colour.
            ASSERT_TRUE(e2e::waitUntil([&] { return corner() != e2e::dimmed(flat, clockDim); }, 10000));
            views[run][0] = settledPixels(lower, 10000);
            ASSERT_FALSE(views[run][0].empty()) << "the clock view never settled";
            const std::vector<COLORREF> strip = e2e::readPixels(leftOfTexts);
            views[run][0].insert(views[run][0].end(), strip.begin(), strip.end());
            const COLORREF clockCorner = corner();
            e2e::pressKey(VK_SHIFT);
            ASSERT_TRUE(e2e::waitUntil([&] { return corner() != clockCorner; }, 5000)) << "no prompt";
            views[run][1] = settledPixels(screen, 10000);
            ASSERT_FALSE(views[run][1].empty()) << "the prompt view never settled";
            enter(L"right pw");
            ASSERT_EQ(lock.waitExit(10000), 0u);
            ASSERT_EQ(header().has_value(), run > 0) << "the cache file after this lock";
        }
        for (int run = 1; run < 3; ++run) {
            EXPECT_TRUE(views[run][0] == views[0][0]) << runs[run].what << ": the clock view differs";
            EXPECT_TRUE(views[run][1] == views[0][1]) << runs[run].what << ": the prompt view differs";
        }
    }
}

// The owner's message on a patterned wallpaper, put in and taken out of a running lock's settings
// file: between the pictures without and with it, only pixels inside the layout's rectangle
// for it change, and some do; every other part stays where it is.
struct LockMessage : PictureCache {
    std::string settingsWith(bool windowsLook, const std::string& message) const {
        std::string json = std::string("{\"shownWelcome\": true, \"idleMinutes\": 0, \"windowsStyle\": ") +
                           (windowsLook ? "true" : "false");
        if (!message.empty()) json += ", \"lockMessage\": \"" + message + "\"";
        return json + "}";
    }
    // Pixels that differ between a and b (whole screens), and how many of them lie outside r.
    std::pair<int, int> differences(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b,
                                    const lock::Rect& r) const {
        int all = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (a[size_t(y) * W + x] != b[size_t(y) * W + x]) {
                    ++all;
                    if (!lock::contains(r, x, y)) ++outside;
                }
        return {all, outside};
    }
};

TEST_F(LockMessage, DrawnOnlyInItsRectangleOnEitherViewAndLookAndNothingElseMoves) {
    savePassword("right pw");
    const std::wstring image = appData.file(L"wall.bmp");
    ASSERT_TRUE(e2e::writeBmp(image, 1600, 900, [](int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF); }));
    use(image);
    const RECT screen{0, 0, W, H};
    const std::wstring settings = appData.file(L"Tesmarin\\settings.json");
    const std::string message = "Back at 3 pm \xC2\xB7 \xEA\xB3\xA7 \xEB\x8F\x8C\xEC\x95\x84\xEC\x99\x80\xEC\x9A\x94 "
                                "\xC2\xB7 010-1234-5678";
    for (const bool windowsLook : {false, true}) {
        for (const bool prompt : {false, true}) {
            SCOPED_TRACE(std::string(windowsLook ? "Windows look, " : "own look, ") + (prompt ? "prompt" : "clock"));
            ASSERT_TRUE(e2e::writeFile(settings, settingsWith(windowsLook, "")));
            start({{L"LOCALAPPDATA", local.path}});
            ASSERT_TRUE(e2e::waitUntil([&] { return corner() != e2e::dimmed(flat, clockDim); }, 10000));
            if (prompt) {
                const COLORREF clockCorner = corner();
                e2e::pressKey(VK_SHIFT);
                ASSERT_TRUE(e2e::waitUntil([&] { return corner() != clockCorner; }, 5000)) << "no prompt";
            }
            const lock::Rect box = prompt ? lock::promptLayout(W, H, true).lockMessage
                                          : lock::clockLayout(W, H, windowsLook, true).lockMessage;
            const RECT inside{box.left, box.top, box.right, box.bottom};
            const std::vector<COLORREF> without = settledPixels(screen, 10000);
            ASSERT_FALSE(without.empty());
            const std::vector<COLORREF> emptyBox = e2e::readPixels(inside);

            ASSERT_TRUE(e2e::writeFile(settings, settingsWith(windowsLook, message)));
            ASSERT_TRUE(e2e::waitUntil([&] { return e2e::readPixels(inside) != emptyBox; }, 5000))
                << "the running lock did not show the new message";
            const std::vector<COLORREF> with = settledPixels(screen, 10000);
            ASSERT_FALSE(with.empty());
            const std::wstring name = std::wstring(L"lock-message-") + (windowsLook ? L"windows-" : L"own-") +
                                      (prompt ? L"prompt" : L"clock") + L".bmp";
            e2e::screenshot(name, screen);

            ASSERT_TRUE(e2e::writeFile(settings, settingsWith(windowsLook, "")));
            ASSERT_TRUE(e2e::waitUntil([&] { return e2e::readPixels(inside) == emptyBox; }, 5000))
                << "the message stayed after it was removed";
            const std::vector<COLORREF> after = settledPixels(screen, 10000);
            ASSERT_FALSE(after.empty());
            // The clock's minute may turn between two pictures, never between both pairs.
            const auto [shown, strayIn] = differences(without, with, box);
            const auto [gone, strayOut] = differences(with, after, box);
            EXPECT_GT(shown, 0);
            EXPECT_GT(gone, 0);
            EXPECT_TRUE(strayIn == 0 || strayOut == 0)
                << strayIn << " and " << strayOut << " pixels changed outside the message's rectangle";
            EXPECT_TRUE(without == after || !prompt) << "the prompt without the message is not as it was";
            enter(L"right pw");
            ASSERT_EQ(lock.waitExit(10000), 0u);
        }
    }
}

// The policy's message over the owner's, the machine's over the user's, followed by a running
// lock as the values come and go: the message's pixels are those of a lock showing that text.
TEST_F(LockMessage, ThePolicyOverTheSettingsFileAndTheMachinesOverTheUsers) {
    e2e::PolicyScope scope;
    savePassword("right pw");
    const std::wstring settings = appData.file(L"Tesmarin\\settings.json");
    const lock::Rect box = lock::clockLayout(W, H, false, true).lockMessage;
    const RECT inside{box.left, box.top, box.right, box.bottom};
    ASSERT_TRUE(e2e::writeFile(settings, settingsWith(false, "")));
    start();
    // What each text looks like, from the settings file.
    std::vector<COLORREF> looks[3];
    const char* const texts[] = {"Machine: call 1234", "User: back soon", "Owner: at lunch"};
    for (int i = 0; i < 3; ++i) {
        const std::vector<COLORREF> before = e2e::readPixels(inside);
        ASSERT_TRUE(e2e::writeFile(settings, settingsWith(false, texts[i])));
        ASSERT_TRUE(e2e::waitUntil([&] { return e2e::readPixels(inside) != before; }, 5000)) << texts[i];
        looks[i] = settledPixels(inside, 10000);
        ASSERT_FALSE(looks[i].empty());
    }
    const auto shows = [&](int i) { return e2e::waitUntil([&] { return e2e::readPixels(inside) == looks[i]; }, 5000); };
    ASSERT_TRUE(e2e::setPolicy(L"HKCU", L"LockMessage", L"User: back soon"));
    EXPECT_TRUE(shows(1)) << "the user's policy over the owner's message";
    ASSERT_TRUE(e2e::setPolicy(L"HKLM", L"LockMessage", L"Machine: call 1234"));
    EXPECT_TRUE(shows(0)) << "the machine's policy over the user's";
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, e2e::policyKey, L"LockMessage");
    EXPECT_TRUE(shows(1)) << "the user's again once the machine's is gone";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, e2e::policyKey, L"LockMessage");
    EXPECT_TRUE(shows(2)) << "the owner's once no policy sets one";
    // The longest a policy gives, in Korean: two lines, the second ending in "…", to look at.
    std::wstring longest;
    while (longest.size() < 200) longest += L"곧 돌아옵니다 ";
    ASSERT_TRUE(e2e::setPolicy(L"HKCU", L"LockMessage", longest));
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::readPixels(inside) != looks[2]; }, 5000));
    e2e::screenshot(L"lock-message-longest.bmp", {0, 0, W, H});
    enter(L"right pw");
    EXPECT_EQ(lock.waitExit(10000), 0u);
}

} // namespace
