// The tray controller started from outside with a private APPDATA, and what the tests
// read of it: its window, lock screens it started, its log.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "harness.h"
#include <shellapi.h>
#include <commctrl.h>
#include "win/instance.h"
#include "store/password.h"
#include "win/utf.h"

namespace {

constexpr char started[] = "잠긴 척 시작";
constexpr char ended[] = "잠긴 척 끝남";

using e2e::count;

// Visible lock-screen windows of every process: the tray starts them, so their ids are
// not known in advance.
inline std::set<DWORD> lockPids() {
    std::set<DWORD> pids;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            if (IsWindowVisible(w) && e2e::className(w) == L"TesmarinLock") {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                reinterpret_cast<std::set<DWORD>*>(lp)->insert(pid);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&pids));
    return pids;
}

// With the watcher it started, which ends by itself after handing over to Windows' lock.
inline void endProcess(DWORD pid) {
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        e2e::endWithChildren(p, pid);
        CloseHandle(p);
    }
}

// Processes the tray started: a lock screen may not have its window yet.
using e2e::childrenOf;

// Ctrl+Alt+key. Without a window manager, Wine sets Ctrl and Alt back to the X server's
// state (up) when one of its windows takes the focus, as happens when a lock screen
// closes; a combination cut that way is pressed again. Checked while the key is down, so
// a combination that did arrive whole is never pressed twice.
inline void pressCombo(WORD key) {
    const auto held = [] {
        return (GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(VK_MENU) & 0x8000);
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        e2e::keyDown(VK_CONTROL);
        e2e::keyDown(VK_MENU);
        e2e::keyDown(key);
        const bool whole = e2e::waitUntil(held, 1000); // a lock's hook answers before the state changes
        e2e::keyUp(key);
        e2e::keyUp(VK_MENU);
        e2e::keyUp(VK_CONTROL);
        if (whole) return;
    }
}

inline std::wstring windowText(HWND w) {
    wchar_t text[512]{};
    GetWindowTextW(w, text, 512);
    return text;
}

// The texts of a message box's static controls, joined.
inline std::wstring boxText(HWND box) {
    std::wstring all;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM lp) -> BOOL {
            if (_wcsicmp(e2e::className(child).c_str(), L"Static") == 0)
                *reinterpret_cast<std::wstring*>(lp) += windowText(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// The icon in Wine's system tray window, top left of the screen.
constexpr int iconX = 13, iconY = 32;

// Wine hides its tray window while it holds no icon.
inline bool trayIconShown() {
    HWND tray = FindWindowW(nullptr, L"Wine System Tray");
    return tray && IsWindowVisible(tray);
}

// The popup menu on the screen, if one shows.
inline HWND visibleMenu() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            if (IsWindowVisible(w) && e2e::className(w) == L"#32768") {
                *reinterpret_cast<HWND*>(lp) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

inline std::vector<HWND> visibleMenus() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            if (IsWindowVisible(w) && e2e::className(w) == L"#32768")
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

inline COLORREF commonest(const std::vector<COLORREF>& px, size_t from, size_t to) {
    std::map<COLORREF, size_t> counts;
    for (size_t i = from; i < to; ++i) ++counts[px[i]];
    COLORREF best = 0;
    size_t most = 0;
    for (const auto& [c, n] : counts)
        if (n > most) most = n, best = c;
    return best;
}

// The check marks of a menu on the screen, item by item, separators left out. Another
// process's menu cannot be read through its handle under Wine, so they are read off the
// screen: each item is a band of rows with ink (or a highlighted band), and a checked
// item's ink starts well left of where the others' text starts, at its mark.
inline std::vector<bool> checkMarks(HWND menu) {
    RECT r{};
    GetWindowRect(menu, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const std::vector<COLORREF> px = e2e::readPixels(r);
    if (w < 20 || h < 20 || px.size() != size_t(w) * h) return {};
    const auto ink = [](COLORREF a, COLORREF b) { return !e2e::closeTo(a, b, 48); };
    const COLORREF back = commonest(px, 0, px.size());
    const int edge = 3; // the menu's border
    std::vector<int> starts; // each item's leftmost ink
    for (int y = edge; y < h - edge;) {
        const auto rowInk = [&](int row) {
            for (int x = edge; x < w - edge; ++x)
                if (ink(px[size_t(row) * w + x], back)) return true;
            return false;
        };
        if (!rowInk(y)) {
            ++y;
            continue;
        }
        int end = y;
        while (end < h - edge && rowInk(end)) ++end;
        if (end - y >= 5) { // a separator is a line or two
            const COLORREF bandBack = commonest(px, size_t(y) * w, size_t(end) * w);
            int left = w;
            for (int row = y; row < end; ++row)
                for (int x = edge; x < left; ++x)
                    if (ink(px[size_t(row) * w + x], bandBack)) left = x;
            starts.push_back(left);
        }
        y = end;
    }
    std::vector<int> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> marks;
    for (int left : starts) marks.push_back(!sorted.empty() && left < sorted[sorted.size() / 2] - 5);
    return marks;
}

struct Tray : ::testing::Test {
    e2e::TempDir appData;
    e2e::Process tray;
    HWND window = nullptr;
    const bool korean = win::isKoreanLocale(win::localeName());
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);

    ~Tray() override {
        const DWORD pid = tray.pid;
        tray.kill();
        // Left running, a lock screen would cover the next test and hold the runner's output.
        if (pid)
            for (DWORD child : childrenOf(pid)) endProcess(child);
        for (DWORD lock : lockPids()) endProcess(lock);
    }

    void savePassword() {
        SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
        ASSERT_EQ(store::savePassword("right pw"), 0u);
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    std::wstring dataFile(const wchar_t* name) const { return appData.path + L"\\Tesmarin\\" + name; }
    void writeSettings(const std::string& json) {
        CreateDirectoryW((appData.path + L"\\Tesmarin").c_str(), nullptr);
        ASSERT_TRUE(e2e::writeFile(dataFile(L"settings.json"), json));
    }
    std::string log() const { return e2e::readFile(dataFile(L"tesmarin.log")).value_or(""); }
    size_t logCount(const std::string& line) const { return count(log(), line); }

    // The tray's slow ticks (every five seconds) done so far: a test that checks that something
    // did not happen waits for the ticks that would have done it.
    unsigned long trayTicks() const { return static_cast<unsigned long>(SendMessageW(window, WM_APP + 3, 0, 0)); }
    bool waitTrayTicks(unsigned long n) const {
        const unsigned long from = trayTicks();
        return e2e::waitUntil([&] { return trayTicks() >= from + n; }, n * 5000 + 10000);
    }

    static HWND trayWindowOf(DWORD pid) {
        for (HWND w : e2e::topWindows(pid, false))
            if (e2e::className(w) == L"TesmarinTray") return w;
        return nullptr;
    }
    // A test that is not about absence must not meet the idle lock: Wine's last input can
    // be older than any threshold.
    void startQuiet(const std::string& moreSettings = "") {
        writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true" + moreSettings + "}");
        start();
    }
    // The test copy whose Windows' lock is only recorded in a file (tesmarin_seam_session), for a
    // test that ends a lock from outside: on Windows a real one would lock this session. The
    // tray starts its locks from the same copy, which inherit the file's name.
    void startQuietWithSession() {
        ASSERT_TRUE(e2e::writeFile(appData.path + L"\\session.txt", "unlocked"));
        writeSettings("{\"idleMinutes\": 0, \"shownWelcome\": true}");
        start(e2e::binDir() + L"\\tesmarin_seam_session.exe", {{L"TESMARIN_SEAM_SESSION", appData.path + L"\\session.txt"}});
    }
    void start(const std::wstring& exe = e2e::tesmarinExe(), e2e::EnvVars env = {}) {
        env.emplace_back(L"APPDATA", appData.path);
        tray = e2e::start(exe, L"tray", env);
        ASSERT_NE(tray.process, nullptr);
        ASSERT_TRUE(e2e::waitUntil([&] { return (window = trayWindowOf(tray.pid)) != nullptr; }, 15000));
        // The hot keys, timers and the welcome's save come after the window; the message
        // loop waits for input only once all of them are done.
        ASSERT_TRUE(e2e::waitInputIdle(tray, 15000));
    }
    // A right click on the icon where the notification area can be reached (Wine's tray
    // window); elsewhere the icon's own callback message, as the shell sends it.
    void openMenu() {
        if (trayIconShown())
            e2e::clickAt(iconX, iconY, true);
        else
            PostMessageW(window, WM_APP + 1, 1, WM_RBUTTONUP);
        ASSERT_TRUE(e2e::waitUntil([] { return visibleMenu() != nullptr; }, 10000)) << "no menu";
    }
    // Waits for exactly `n` lock screens, then gives their process id when n is 1.
    DWORD waitLocks(size_t n, DWORD timeoutMs) {
        std::set<DWORD> pids;
        const bool seen = e2e::waitUntil([&] { return (pids = lockPids()).size() == n; }, timeoutMs);
        EXPECT_TRUE(seen) << pids.size() << " lock screens";
        return pids.size() == 1 ? *pids.begin() : 0;
    }
    // Types the password into the lock screen and waits for it to end. The pointer must be
    // over the lock screen: without a window manager keys go where it is.
    void unlock(DWORD pid) {
        // Keys typed before the lock screen has painted can miss it.
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                const COLORREF c = e2e::pixelAt(W / 2, H - 20);
                return c != CLR_INVALID && c != RGB(0, 0, 0);
            },
            10000));
        EXPECT_NE(e2e::waitForeground(pid, L"TesmarinLock", 10000), nullptr) << "the lock has no focus";
        e2e::typeText(L"right pw");
        e2e::pressKey(VK_RETURN);
        EXPECT_TRUE(e2e::waitUntil([&] { return lockPids().count(pid) == 0; }, 10000));
    }
};

// A balloon of Wine's system tray on the screen.
inline bool balloonShown() {
    bool shown = false;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            // A plain tooltip (the pointer resting on the icon) is no balloon.
            if (IsWindowVisible(w) && _wcsicmp(e2e::className(w).c_str(), L"tooltips_class32") == 0 &&
                (GetWindowLongPtrW(w, GWL_STYLE) & TTS_BALLOON))
                *reinterpret_cast<bool*>(lp) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

} // namespace
