// The lock screen on two monitors, one of them left of the primary (negative x). Runs
// on a display that has two: tools/wine-xorg-session provides one.
#include <gtest/gtest.h>
#include "harness.h"
#include "store/password.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

constexpr char password[] = "Two screens 42";
constexpr size_t typedBeforeChange = 5;
constexpr BYTE clockDim = 40, promptDim = 110;
constexpr DWORD waitMs = 15000;

// A step that blocks for good is named, with what the lock was doing, before Wine's time-out
// ends this program without a word: once, on a loaded machine, a test here stopped inside a
// step that no wait bounds (a display change, the wallpaper setting, a screenshot).
std::atomic<const char*> stepName{nullptr}; // none between steps
std::atomic<ULONGLONG> stepStart{0};
std::atomic<DWORD> stepLock{0};

struct Step {
    explicit Step(const char* name) {
        stepStart = GetTickCount64();
        stepName = name;
    }
    ~Step() { stepName = nullptr; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

struct Monitor {
    RECT rect;
    bool primary;
    std::wstring device;
};

std::vector<Monitor> monitors() {
    std::vector<Monitor> found;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, LPRECT, LPARAM lp) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(m, &info);
            reinterpret_cast<std::vector<Monitor>*>(lp)->push_back(
                {info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0, info.szDevice});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

const Monitor& primaryOf(const std::vector<Monitor>& ms) {
    return *std::find_if(ms.begin(), ms.end(), [](const Monitor& m) { return m.primary; });
}
const Monitor& secondaryOf(const std::vector<Monitor>& ms) {
    return *std::find_if(ms.begin(), ms.end(), [](const Monitor& m) { return !m.primary; });
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    char text[64];
    snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

std::vector<HWND> lockWindows(DWORD pid) {
    std::vector<HWND> out;
    for (HWND w : e2e::topWindows(pid))
        if (e2e::className(w) == L"TesmarinLock") out.push_back(w);
    return out;
}

RECT windowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// The lock window that exactly covers each monitor, in monitor order, once every lock
// window of pid covers one monitor and none is among `old`; empty after the time-out.
std::vector<HWND> waitForWindowSet(DWORD pid, const std::vector<Monitor>& ms,
                                   const std::set<HWND>& old = {}) {
    stepLock = pid;
    std::vector<HWND> set;
    e2e::waitUntil(
        [&] {
            const std::vector<HWND> wins = lockWindows(pid);
            if (wins.size() != ms.size()) return false;
            set.clear();
            for (const Monitor& m : ms)
                for (HWND w : wins)
                    if (!old.count(w) && sameRect(windowRect(w), m.rect)) set.push_back(w);
            return set.size() == ms.size();
        },
        waitMs);
    if (set.size() != ms.size()) {
        set.clear();
        for (HWND w : lockWindows(pid))
            ADD_FAILURE() << "lock window " << w << (old.count(w) ? " (old)" : "") << " at "
                          << show(windowRect(w));
    }
    return set;
}

void expectLockStyle(HWND w) {
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE), ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP) << w;
    EXPECT_EQ(style & WS_CAPTION, 0) << w;
    EXPECT_EQ(style & WS_THICKFRAME, 0) << w;
    EXPECT_TRUE(ex & WS_EX_TOPMOST) << w;
}

int dim(int channel, int alpha) {
    return channel * (255 - alpha) / 255;
}

constexpr int flatR = 0x1F, flatG = 0x3B, flatB = 0x6E;

bool within(COLORREF c, int r, int g, int b, int tolerance) {
    return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
           std::abs(GetBValue(c) - b) <= tolerance;
}

// Every pixel of the patch is the flat colour dimmed by alpha (0: undimmed, exactly).
bool patchIs(const RECT& patch, int alpha) {
    const int tolerance = alpha == 0 ? 0 : 2;
    const auto px = e2e::readPixels(patch);
    return !px.empty() && std::all_of(px.begin(), px.end(), [&](COLORREF c) {
        return within(c, dim(flatR, alpha), dim(flatG, alpha), dim(flatB, alpha), tolerance);
    });
}

// The four corners of a monitor, where no text is drawn.
std::vector<RECT> corners(const RECT& r) {
    constexpr int s = 48;
    return {{r.left, r.top, r.left + s, r.top + s},
            {r.right - s, r.top, r.right, r.top + s},
            {r.left, r.bottom - s, r.left + s, r.bottom},
            {r.right - s, r.bottom - s, r.right, r.bottom}};
}

bool cornersAre(const RECT& monitor, int alpha) {
    for (const RECT& c : corners(monitor))
        if (!patchIs(c, alpha)) return false;
    return true;
}

std::string colourAt(int x, int y) {
    const COLORREF c = e2e::pixelAt(x, y);
    char text[16];
    snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// What a lock that does not show is doing, for the failure message.
std::string describe(e2e::Process& lock) {
    std::string out = lock.running() ? "running" : "ended";
    for (HWND w : e2e::topWindows(lock.pid, false))
        out += "; window " + std::string(e2e::className(w) == L"TesmarinLock" ? "TesmarinLock" : "other") +
               (IsWindowVisible(w) ? " visible" : " hidden") + " at " + show(windowRect(w));
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    return out + "; the foreground belongs to process " + std::to_string(owner);
}

DWORD WINAPI watchSteps(void*) {
    constexpr ULONGLONG limitMs = 60000;
    for (const char* told = nullptr;; Sleep(1000)) {
        const char* name = stepName;
        if (!name || name == told || GetTickCount64() - stepStart < limitMs) continue;
        told = name;
        std::string lock = "no lock";
        if (const DWORD pid = stepLock) {
            lock = "lock " + std::to_string(pid);
            for (HWND w : e2e::topWindows(pid, false))
                lock += "; window " + std::string(e2e::className(w) == L"TesmarinLock" ? "TesmarinLock" : "other") +
                        (IsWindowVisible(w) ? " visible" : " hidden") + " at " + show(windowRect(w)) +
                        (IsHungAppWindow(w) ? " (not answering)" : "");
        }
        printf("[ STUCK    ] over %llu s in: %s; %s\n", limitMs / 1000, name, lock.c_str());
        fflush(stdout);
    }
}

// Types one character and waits until the primary monitor's picture changes, so that a
// lost key shows here and not as a wrong password later.
bool typeSeen(wchar_t c, const RECT& primary) {
    const auto before = e2e::readPixels(primary);
    {
        const Step step("typing");
        e2e::typeText(std::wstring(1, c));
    }
    return e2e::waitUntil([&] { return e2e::readPixels(primary) != before; }, waitMs);
}

// A picture of the whole virtual screen in build/screenshots, to look at.
void screenshot(const wchar_t* name) {
    const Step step("taking a screenshot");
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    e2e::screenshot(
        name, {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)});
}

// Changes one monitor's mode for the scope, as a user in the display settings would.
struct ModeChange {
    std::wstring device;
    DEVMODEW original{};
    LONG result = DISP_CHANGE_FAILED;

    ModeChange(const std::wstring& dev, DWORD width, DWORD height) : device(dev) {
        original.dmSize = sizeof original;
        EnumDisplaySettingsW(device.c_str(), ENUM_CURRENT_SETTINGS, &original);
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = width;
        mode.dmPelsHeight = height;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const Step step("changing a monitor's mode");
        result = ChangeDisplaySettingsExW(device.c_str(), &mode, nullptr, 0, nullptr);
    }
    bool restore() {
        if (result != DISP_CHANGE_SUCCESSFUL) return true;
        result = DISP_CHANGE_FAILED;
        original.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_POSITION;
        const Step step("putting a monitor's mode back");
        return ChangeDisplaySettingsExW(device.c_str(), &original, nullptr, 0, nullptr) ==
               DISP_CHANGE_SUCCESSFUL;
    }
    ~ModeChange() { restore(); }
    ModeChange(const ModeChange&) = delete;
    ModeChange& operator=(const ModeChange&) = delete;
};

class Monitors : public testing::Test {
  protected:
    e2e::TempDir appData;
    std::vector<Monitor> ms;

    void SetUp() override {
        static const HANDLE watcher = CreateThread(nullptr, 0, watchSteps, nullptr, 0, nullptr);
        (void)watcher;
        ms = monitors();
        // Under Wine the session script provides the display; a Windows machine may not.
        if (!e2e::underWine() && ms.size() != 2)
            GTEST_SKIP() << "needs two monitors, the second left of the primary, and sets their modes; "
                         << ms.size() << " here";
        ASSERT_EQ(ms.size(), 2u) << "this test needs a display with two monitors";
        ASSERT_EQ(std::count_if(ms.begin(), ms.end(), [](const Monitor& m) { return m.primary; }), 1);
        ASSERT_LT(secondaryOf(ms).rect.left, 0) << "the second monitor is not left of the primary";
        wchar_t wallpaper[MAX_PATH]{};
        SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);
        ASSERT_EQ(wallpaper[0], L'\0') << "the colour checks need the flat fill, not a wallpaper";

        ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", appData.path.c_str()));
        ASSERT_EQ(store::savePassword(password), 0u);
    }
};

TEST_F(Monitors, OneCoveringWindowPerMonitorAndOnlyThePrimaryDimmed) {
    e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
    ASSERT_NE(lock.process, nullptr);
    ASSERT_NE(e2e::waitWindow(lock.pid, L"TesmarinLock", waitMs), nullptr);
    const std::vector<HWND> set = waitForWindowSet(lock.pid, ms);
    ASSERT_EQ(set.size(), ms.size());
    for (HWND w : set) expectLockStyle(w);
    const HWND primaryWindow = set[&primaryOf(ms) - ms.data()];
    EXPECT_TRUE(e2e::waitUntil([&] { return GetForegroundWindow() == primaryWindow; }, waitMs))
        << "the foreground is " << GetForegroundWindow() << ", not the primary's window " << primaryWindow;

    const RECT primary = primaryOf(ms).rect, secondary = secondaryOf(ms).rect;
    EXPECT_TRUE(e2e::waitUntil([&] { return patchIs(secondary, 0); }, waitMs))
        << "the second monitor is not the flat colour everywhere, e.g. " << colourAt(secondary.left, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, clockDim); }, waitMs))
        << "the primary is not dimmed for the clock: " << colourAt(0, 0);
    screenshot(L"monitors-clock.bmp");
}

TEST_F(Monitors, DisplayChangeRebuildsTheSetAndKeepsThePrompt) {
    const Monitor second = secondaryOf(ms);
    const RECT primary = primaryOf(ms).rect;
    e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
    ASSERT_NE(lock.process, nullptr);
    const std::vector<HWND> before = waitForWindowSet(lock.pid, ms);
    ASSERT_EQ(before.size(), ms.size());
    ASSERT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, clockDim); }, waitMs));

    SetCursorPos((primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2);
    // Keys typed before the lock has the foreground are swallowed, as any key is then.
    ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << "the lock has no focus";
    e2e::pressKey(VK_SHIFT); // no character: only reveals the prompt
    ASSERT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, promptDim); }, waitMs))
        << "no prompt after a key: " << colourAt(0, 0);
    const std::wstring text(password, password + sizeof password - 1);
    for (size_t i = 0; i < typedBeforeChange; ++i)
        ASSERT_TRUE(typeSeen(text[i], primary)) << "character " << i;
    const auto prompt = e2e::readPixels(primary);

    // A smaller second monitor: the primary keeps its place, so its picture must not change.
    ModeChange change(second.device, 800, 600);
    ASSERT_EQ(change.result, DISP_CHANGE_SUCCESSFUL);
    const std::vector<Monitor> now = monitors();
    ASSERT_EQ(now.size(), 2u);
    ASSERT_EQ(secondaryOf(now).rect.right - secondaryOf(now).rect.left, 800);
    ASSERT_TRUE(sameRect(primaryOf(now).rect, primary));

    const std::vector<HWND> after = waitForWindowSet(lock.pid, now, {before.begin(), before.end()});
    ASSERT_EQ(after.size(), now.size()) << "no new window set for " << show(secondaryOf(now).rect);
    for (HWND w : after) expectLockStyle(w);
    EXPECT_TRUE(e2e::waitUntil([&] { return std::none_of(before.begin(), before.end(), IsWindow); }, waitMs))
        << "old lock windows are left";
    EXPECT_TRUE(e2e::waitUntil([&] { return patchIs(secondaryOf(now).rect, 0); }, waitMs))
        << "the resized monitor is not covered: " << colourAt(secondaryOf(now).rect.left, 0);
    EXPECT_TRUE(e2e::waitUntil([&] { return e2e::readPixels(primary) == prompt; }, waitMs))
        << "the prompt or its typed characters changed with the window set";
    screenshot(L"monitors-prompt.bmp");

    ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << "the new set has no focus";
    for (size_t i = typedBeforeChange; i < text.size(); ++i)
        ASSERT_TRUE(typeSeen(text[i], primary)) << "character " << i << " after the change";
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(waitMs), 0u) << "the password typed across the change did not unlock";

    ASSERT_TRUE(change.restore());
    const std::vector<Monitor> restored = monitors();
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_TRUE(sameRect(secondaryOf(restored).rect, second.rect)) << show(secondaryOf(restored).rect);
}

// Keys typed while the set is rebuilt, again and again, go to the lock's thread: none is lost
// with a window destroyed under it.
TEST_F(Monitors, APasswordTypedThroughBackToBackRebuildsUnlocks) {
    const RECT primary = primaryOf(ms).rect;
    e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
    ASSERT_NE(lock.process, nullptr);
    ASSERT_EQ(waitForWindowSet(lock.pid, ms).size(), ms.size());
    SetCursorPos((primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2);
    const LPARAM size = MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top);
    const auto rebuild = [&] { // the primary window's copy rebuilds, as a real display change
        for (HWND w : lockWindows(lock.pid)) PostMessageW(w, WM_DISPLAYCHANGE, 32, size);
    };
    for (const char c : std::string(password)) {
        rebuild();
        e2e::typeText(std::wstring(1, static_cast<wchar_t>(c)));
    }
    rebuild();
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(waitMs), 0u) << "keys were lost with the windows rebuilt under them";
}

TEST_F(Monitors, OnlyThePrimaryWindowsDisplayChangeRebuilds) {
    const RECT primary = primaryOf(ms).rect;
    e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
    ASSERT_NE(lock.process, nullptr);
    const std::vector<HWND> set = waitForWindowSet(lock.pid, ms);
    ASSERT_EQ(set.size(), ms.size());
    const HWND primaryWindow = set[&primaryOf(ms) - ms.data()], otherWindow = set[&secondaryOf(ms) - ms.data()];
    ASSERT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, clockDim); }, waitMs));
    SetCursorPos((primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2);
    ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << "the lock has no focus";

    // As another program may send it. A rebuild would be queued before the key that follows,
    // so once the key has shown the prompt, it would have run.
    const LPARAM size = MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top);
    ASSERT_TRUE(SendMessageTimeoutW(otherWindow, WM_DISPLAYCHANGE, 32, size, SMTO_NORMAL, waitMs, nullptr));
    e2e::pressKey(VK_SHIFT);
    ASSERT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, promptDim); }, waitMs)) << colourAt(0, 0);
    EXPECT_TRUE(IsWindow(primaryWindow) && IsWindow(otherWindow)) << "the other window's message rebuilt the set";
    EXPECT_EQ(lockWindows(lock.pid).size(), ms.size());

    // The primary window's copy rebuilds, as a real display change, which reaches every window.
    ASSERT_TRUE(SendMessageTimeoutW(primaryWindow, WM_DISPLAYCHANGE, 32, size, SMTO_NORMAL, waitMs, nullptr));
    EXPECT_EQ(waitForWindowSet(lock.pid, ms, {set.begin(), set.end()}).size(), ms.size()) << "no rebuild";
    EXPECT_TRUE(e2e::waitUntil([&] { return cornersAre(primary, promptDim); }, waitMs)) << colourAt(0, 0);
    ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << "the new set has no focus";
    e2e::typeText(std::wstring(password, password + sizeof password - 1));
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(waitMs), 0u);
}

// The lock with a wallpaper of its own on both monitors; the wallpaper setting is the
// user's, so it is put back.
struct MonitorsWithWallpaper : Monitors {
    const COLORREF first = RGB(200, 120, 40), later = RGB(40, 160, 220);
    std::wstring firstImage, laterImage;

    void use(const std::wstring& image) {
        const Step step("setting the wallpaper");
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(image.c_str()), 0));
    }
    // Two flat images; the first is the wallpaper.
    void SetUp() override {
        Monitors::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        firstImage = appData.file(L"first.bmp");
        laterImage = appData.file(L"later.bmp");
        ASSERT_TRUE(e2e::writeBmp(firstImage, 320, 240, [&](int, int) { return first; }));
        ASSERT_TRUE(e2e::writeBmp(laterImage, 320, 240, [&](int, int) { return later; }));
        use(firstImage);
    }
    void TearDown() override {
        const Step step("clearing the wallpaper");
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), 0);
    }
};

// Every pixel of the patch within 2 of the colour.
bool patchShows(const RECT& patch, COLORREF colour) {
    const auto px = e2e::readPixels(patch);
    return !px.empty() && std::all_of(px.begin(), px.end(), [&](COLORREF c) { return e2e::closeTo(c, colour); });
}

// Under Wine a lock started just after a display mode was restored, with a wallpaper set,
// can wait in the system's monitor list for longer than any time-out here; so the next lock
// is checked before any mode changes, in a test of its own.
TEST_F(MonitorsWithWallpaper, AWallpaperChosenWhileLockedShowsFromTheNextLockOn) {
    const Monitor second = secondaryOf(ms);
    const RECT primary = primaryOf(ms).rect;
    for (const COLORREF shown : {first, later}) {
        e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
        ASSERT_NE(lock.process, nullptr);
        ASSERT_TRUE(e2e::waitUntil([&] { return patchShows(second.rect, shown); }, waitMs))
            << "the lock shows " << colourAt(second.rect.left, 0) << ": " << describe(lock);
        for (const RECT& c : corners(primary))
            EXPECT_TRUE(patchShows(c, e2e::dimmed(shown, clockDim))) << colourAt(c.left, c.top);
        use(laterImage); // while locked: not looked at until the next lock
        SetCursorPos((primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2);
        ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << describe(lock);
        e2e::typeText(std::wstring(password, password + sizeof password - 1));
        e2e::pressKey(VK_RETURN);
        EXPECT_EQ(lock.waitExit(waitMs), 0u);
    }
}

TEST_F(MonitorsWithWallpaper, ARebuiltSetShowsTheWallpaperTheLockStartedWith) {
    const COLORREF rewritten = RGB(30, 200, 60);
    const Monitor second = secondaryOf(ms);
    const RECT primary = primaryOf(ms).rect;
    e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
    ASSERT_NE(lock.process, nullptr);
    const std::vector<HWND> before = waitForWindowSet(lock.pid, ms);
    ASSERT_EQ(before.size(), ms.size());
    ASSERT_TRUE(e2e::waitUntil([&] { return patchShows(second.rect, first); }, waitMs))
        << colourAt(second.rect.left, 0);

    // Another wallpaper chosen while locked shows from the next lock on, also on a monitor
    // that needs a picture of a new size.
    use(laterImage);
    ModeChange change(second.device, 800, 600);
    ASSERT_EQ(change.result, DISP_CHANGE_SUCCESSFUL);
    const std::vector<Monitor> now = monitors();
    ASSERT_EQ(now.size(), 2u);
    std::vector<HWND> after = waitForWindowSet(lock.pid, now, {before.begin(), before.end()});
    ASSERT_EQ(after.size(), now.size());
    EXPECT_TRUE(e2e::waitUntil([&] { return patchShows(secondaryOf(now).rect, first); }, waitMs))
        << "the resized monitor shows " << colourAt(secondaryOf(now).rect.left, 0);
    for (const RECT& c : corners(primary))
        EXPECT_TRUE(patchShows(c, e2e::dimmed(first, clockDim))) << colourAt(c.left, c.top);
    screenshot(L"monitors-wallpaper.bmp");

    // The same file written anew is not read while locked: a size without a picture keeps
    // the plain colour rather than show it.
    ASSERT_TRUE(e2e::writeBmp(firstImage, 320, 200, [&](int, int) { return rewritten; }));
    ASSERT_TRUE(change.restore());
    ASSERT_EQ(waitForWindowSet(lock.pid, ms, {after.begin(), after.end()}).size(), ms.size());
    EXPECT_TRUE(e2e::waitUntil([&] { return patchIs(second.rect, 0); }, waitMs))
        << "the restored monitor shows " << colourAt(second.rect.left, 0);
    for (const RECT& c : corners(primary))
        EXPECT_TRUE(patchShows(c, e2e::dimmed(first, clockDim))) << colourAt(c.left, c.top);

    SetCursorPos((primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2);
    ASSERT_NE(e2e::waitForeground(lock.pid, L"TesmarinLock", waitMs), nullptr) << "the new set has no focus";
    e2e::typeText(std::wstring(password, password + sizeof password - 1));
    e2e::pressKey(VK_RETURN);
    EXPECT_EQ(lock.waitExit(waitMs), 0u);
}

} // namespace
