// The lock screen as a user meets it: start it, look, type, get it wrong, get it right.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include "harness.h"
#include "store/password.h"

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
    void start(e2e::EnvVars env = {}) {
        lock = e2e::startTesmarin(L"/s", appData.path, env);
        ASSERT_NE(lock.process, nullptr);
        window = e2e::waitWindow(lock.pid, L"TesmarinLock", 15000);
        ASSERT_NE(window, nullptr);
        // Keys go where the pointer is when no window manager runs.
        SetCursorPos(W / 2, H / 2);
        ASSERT_TRUE(
            e2e::waitUntil([&] { return corner() != CLR_INVALID && corner() != RGB(0, 0, 0); }, 5000));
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
        Sleep(150);
    }
    enter(L"right pw"); // inside the lock-out: not even checked
    EXPECT_TRUE(stillLockedAfter(2000));
    EXPECT_TRUE(e2e::waitUntil([&] { return brightPixels(messageLine()) > 0; }, 3000));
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
    }
};

TEST_F(Wallpaper, BmpIsCoverCropped) {
    const std::wstring image = appData.file(L"wall.bmp");
    ASSERT_TRUE(e2e::writeBmp(image, 1000, 1000, [](int, int y) { return bands(y, 1000); }));
    use(image);
    showsOnlyTheMiddleBand(3);
}

TEST_F(Wallpaper, LargeJpegIsDecodedSmallerAndCoverCropped) {
    // Larger than the screen in both directions, so it is decoded reduced; the crop must be
    // taken from the reduced image's own size.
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
        lock.kill();
    }
}

} // namespace
