#include "lock/paint.h"
#include <objidl.h> // gdiplus.h needs it under WIN32_LEAN_AND_MEAN
#include <gdiplus.h>
#include "app/app.h"
#include "lock/layout.h"
#include "lock/locale.h"
#include "store/settings.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/utf.h"

namespace lock {

namespace {

constexpr COLORREF white = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF titleColour = RGB(0xE8, 0xE8, 0xEE);
constexpr COLORREF placeholderColour = RGB(0xD0, 0xD0, 0xD0);
constexpr COLORREF avatarColour = RGB(0x9A, 0xA0, 0xA8);
constexpr COLORREF flatColour = RGB(0x1F, 0x3B, 0x6E);
constexpr BYTE clockDim = 40, promptDim = 110, boxAlpha = 50, underlineAlpha = 230;
constexpr UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr UINT glyph = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT field = DT_VCENTER | DT_SINGLELINE;

// The wallpaper and the one-pixel colour sources live for the whole process.
HBITMAP wallpaperBitmap = nullptr;
int wallpaperW = 0, wallpaperH = 0;
HDC blackDC = nullptr, whiteDC = nullptr;
// The clock view's texts as last painted; the view is repainted only when they change.
std::string clockShown;

// An off-screen context holding its own bitmap of w x h, compatible with dc.
HDC surface(HDC dc, int w, int h) {
    HDC mem = CreateCompatibleDC(dc);
    SelectObject(mem, CreateCompatibleBitmap(dc, w, h));
    return mem;
}

void freeSurface(HDC& mem) {
    if (!mem) return;
    HGDIOBJ bitmap = GetCurrentObject(mem, OBJ_BITMAP);
    DeleteDC(mem); // deselects the bitmap, which can then go
    DeleteObject(bitmap);
    mem = nullptr;
}

void fill(HDC dc, int w, int h, COLORREF colour) {
    win::OwnedBrush brush(CreateSolidBrush(colour));
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush.h);
}

HDC onePixel(HDC dc, COLORREF colour) {
    HDC px = surface(dc, 1, 1);
    fill(px, 1, 1, colour);
    return px;
}

void blend(HDC dc, int x, int y, int w, int h, HDC source, BYTE alpha) {
    BLENDFUNCTION bf{AC_SRC_OVER, 0, alpha, 0};
    GdiAlphaBlend(dc, x, y, w, h, source, 0, 0, 1, 1, bf); // gdi32's own: no msimg32 to load
}
void blend(HDC dc, const Area& a, HDC source, BYTE alpha) {
    blend(dc, a.x, a.y, a.w, a.h, source, alpha);
}

// A black layer of this alpha over the colour: source × alpha + colour × (255 − alpha),
// over 255, truncated.
COLORREF dimmedColour(COLORREF c, BYTE alpha) {
    auto dim = [alpha](int v) { return static_cast<BYTE>(v * (255 - alpha) / 255); };
    return RGB(dim(GetRValue(c)), dim(GetGValue(c)), dim(GetBValue(c)));
}

// The view's dimmed background over r: from the cached dimmed wallpaper, else the flat
// colour dimmed by arithmetic (the blend's formula, without a blend over the screen).
void background(HDC dc, const Rect& r, HDC dimmed, BYTE alpha) {
    if (dimmed) {
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dimmed, r.left, r.top, SRCCOPY);
        return;
    }
    win::OwnedBrush brush(CreateSolidBrush(dimmedColour(flatColour, alpha)));
    const RECT area{r.left, r.top, r.right, r.bottom};
    FillRect(dc, &area, brush.h);
}

void buildBackground(screenWin& win, HDC dc) {
    HDC bg = surface(dc, win.w, win.h);
    if (wallpaperBitmap) {
        win::OwnedDC image(CreateCompatibleDC(dc));
        win::SelectGuard selected(image.h, wallpaperBitmap);
        const Crop c = coverCrop(wallpaperW, wallpaperH, win.w, win.h);
        SetStretchBltMode(bg, HALFTONE);
        SetBrushOrgEx(bg, 0, 0, nullptr);
        StretchBlt(bg, 0, 0, win.w, win.h, image.h, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
    } else {
        fill(bg, win.w, win.h, flatColour);
    }
    win.bgDC = bg;
}

bool fontInstalled(const wchar_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &lf,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Without the icon font (older systems), a drawn head and shoulders stand in for its glyph.
void drawPersonGlyph(HDC dc, const PromptLayout& l) {
    static const bool haveIconFont = fontInstalled(L"Segoe Fluent Icons");
    if (haveIconFont) {
        win::OwnedFont f(font(l.glyphFont, 400, L"Segoe Fluent Icons"));
        drawText(dc, "\xEE\x9D\xBB", l.avatar.left, l.avatar.top, l.avatar.right, l.avatar.bottom, f.h, white,
                 glyph); // U+E77B, a person
        return;
    }
    const int cx = l.cx, cy = l.cy, r = l.r;
    win::OwnedBrush brush(CreateSolidBrush(white));
    win::SelectGuard b(dc, brush.h);
    win::SelectGuard p(dc, GetStockObject(NULL_PEN));
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, cx - r, cy - r, cx + r, cy + r * 58 / 100); // shoulders end in a straight line
    Ellipse(dc, cx - r * 28 / 100, cy - r * 62 / 100, cx + r * 28 / 100, cy - r * 6 / 100);
    Ellipse(dc, cx - r * 52 / 100, cy + r * 8 / 100, cx + r * 52 / 100, cy + r * 104 / 100);
    RestoreDC(dc, saved);
}

void text(HDC dc, std::string_view s, const Rect& r, HFONT f, COLORREF colour, UINT format) {
    drawText(dc, s, r.left, r.top, r.right, r.bottom, f, colour, format);
}

void drawClock(HDC dc, const screenWin& win) {
    const bool windowsLook = store::traySettings.WinStyle;
    const ClockLayout l = clockLayout(win.w, win.h, windowsLook);
    const wchar_t* timeFace = L"Segoe UI Variable Display";
    if (!windowsLook) {
        win::OwnedFont title(font(l.titleFont, 600, L"Segoe UI"));
        text(dc, "tesmarin", l.title, title.h, titleColour, centred);
    }
    win::OwnedFont time(font(l.timeFont, windowsLook ? 600 : 200, timeFace));
    win::OwnedFont date(font(l.dateFont, windowsLook ? 500 : 400, windowsLook ? timeFace : L"Segoe UI"));
    const std::string timeText = nowTime(), dateText = nowDate(app::korean);
    text(dc, timeText, l.time, time.h, white, centred);
    text(dc, dateText, l.date, date.h, white, centred);
    clockShown = timeText + '\n' + dateText;
}

void drawPrompt(HDC dc, const screenWin& win) {
    const bool windowsLook = store::traySettings.WinStyle;
    const PromptLayout l = promptLayout(win.w, win.h);
    {
        win::OwnedBrush brush(CreateSolidBrush(avatarColour));
        win::SelectGuard b(dc, brush.h);
        win::SelectGuard p(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, l.avatar.left, l.avatar.top, l.avatar.right, l.avatar.bottom);
    }
    const std::string initial = windowsLook ? std::string() : avatarInitial(userName);
    if (initial.empty()) { // the Windows look, or a name with nothing to show
        drawPersonGlyph(dc, l);
    } else {
        win::OwnedFont f(font(l.initialFont, 500, L"Segoe UI"));
        text(dc, initial, l.avatar, f.h, white, centred);
    }
    {
        win::OwnedFont f(font(l.nameFont, 600, L"Segoe UI Variable Display"));
        text(dc, userName, l.name, f.h, white, centred);
    }
    blend(dc, l.box, whiteDC, boxAlpha);
    if (l.underline.h > 0) blend(dc, l.underline, whiteDC, underlineAlpha);

    win::OwnedFont boxFont(font(l.boxFont, 400, L"Segoe UI"));
    if (!state.typed.empty()) {
        std::string mask;
        for (size_t i = 0; i < state.typed.size(); ++i) mask += "\xE2\x97\x8F"; // U+25CF
        text(dc, mask, l.boxText, boxFont.h, white, field);
    } else {
        const char* placeholder = windowsLook ? (app::korean ? "암호" : "Password")
                                              : (app::korean ? "tesmarin 암호" : "tesmarin password");
        text(dc, placeholder, l.boxText, boxFont.h, placeholderColour, field);
    }
    if (!state.msgLine.empty()) text(dc, state.msgLine, l.message, boxFont.h, white, centred);
}

} // namespace

HFONT font(int height, int weight, const wchar_t* face) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
}

void drawText(HDC dc, std::string_view s, int left, int top, int right, int bottom, HFONT f, COLORREF colour,
              UINT format) {
    const auto wide = win::u16(s);
    if (!wide) return;
    win::SelectGuard selected(dc, f);
    SetTextColor(dc, colour);
    RECT r{left, top, right, bottom};
    DrawTextW(dc, wide->c_str(), -1, &r, format);
}

void loadWallpaper() {
    wchar_t path[520]{};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, 520, path, 0);
    if (win::fromUtf16(path, 520).empty()) return;
    // GDI+ is loaded and started only when there is an image to decode (it costs start-up
    // time), then kept for the life of the process.
    namespace gp = Gdiplus;
    namespace gx = Gdiplus::DllExports;
    const wchar_t* dll = L"gdiplus.dll";
    const auto startup = win::systemFunction<decltype(&gp::GdiplusStartup)>(dll, "GdiplusStartup");
    const auto fromFile =
        win::systemFunction<decltype(&gx::GdipCreateBitmapFromFile)>(dll, "GdipCreateBitmapFromFile");
    const auto width = win::systemFunction<decltype(&gx::GdipGetImageWidth)>(dll, "GdipGetImageWidth");
    const auto height = win::systemFunction<decltype(&gx::GdipGetImageHeight)>(dll, "GdipGetImageHeight");
    const auto toBitmap =
        win::systemFunction<decltype(&gx::GdipCreateHBITMAPFromBitmap)>(dll, "GdipCreateHBITMAPFromBitmap");
    const auto dispose = win::systemFunction<decltype(&gx::GdipDisposeImage)>(dll, "GdipDisposeImage");
    if (!startup || !fromFile || !width || !height || !toBitmap || !dispose) return;
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (startup(&token, &input, nullptr) != gp::Ok) return;
    gp::GpBitmap* image = nullptr;
    if (fromFile(path, &image) != gp::Ok || !image) return;
    UINT w = 0, h = 0;
    width(image, &w);
    height(image, &h);
    HBITMAP bitmap = nullptr;
    toBitmap(image, &bitmap, 0xFF000000);
    dispose(image);
    if (!bitmap || w == 0 || h == 0) return;
    wallpaperBitmap = bitmap;
    wallpaperW = static_cast<int>(w);
    wallpaperH = static_cast<int>(h);
}

void paint(screenWin& win) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(win.hwnd, &ps);
    if (!win.primary) { // other monitors show their wallpaper alone, undimmed
        if (!win.bgDC) buildBackground(win, dc);
        BitBlt(dc, 0, 0, win.w, win.h, win.bgDC, 0, 0, SRCCOPY);
        EndPaint(win.hwnd, &ps);
        return;
    }
    if (!blackDC) {
        blackDC = onePixel(dc, RGB(0, 0, 0));
        whiteDC = onePixel(dc, white);
    }
    const BYTE alpha = state.promptShown ? promptDim : clockDim;
    HDC dimmed = nullptr; // none: the flat colour, dimmed by arithmetic
    if (wallpaperBitmap) {
        // The dimmed wallpaper of each view only changes with the window, so it is made once.
        HDC& cached = state.promptShown ? win.promptDC : win.clockDC;
        if (!cached) {
            if (!win.bgDC) buildBackground(win, dc);
            cached = surface(dc, win.w, win.h);
            BitBlt(cached, 0, 0, win.w, win.h, win.bgDC, 0, 0, SRCCOPY);
            blend(cached, 0, 0, win.w, win.h, blackDC, alpha);
        }
        dimmed = cached;
    }
    // Only the strip holding the texts goes through the off-screen frame; the rest of the
    // window gets its background straight. Each pixel is still written once, so nothing
    // flickers, and a paint copies a strip instead of the whole screen.
    const Rect band = state.promptShown
                          ? textBand(win.w, promptLayout(win.w, win.h))
                          : textBand(win.w, clockLayout(win.w, win.h, store::traySettings.WinStyle));
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
    background(dc, {0, 0, win.w, win.h}, dimmed, alpha);
    RestoreDC(dc, saved);

    if (!win.frameDC) win.frameDC = surface(dc, win.w, win.h);
    HDC frame = win.frameDC;
    background(frame, band, dimmed, alpha);
    SetBkMode(frame, TRANSPARENT);
    if (state.promptShown)
        drawPrompt(frame, win);
    else
        drawClock(frame, win);
    BitBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, frame, band.left,
           band.top, SRCCOPY);
    EndPaint(win.hwnd, &ps);
}

bool clockTextChanged() {
    return clockShown != nowTime() + '\n' + nowDate(app::korean);
}

void releaseCaches(screenWin& win) {
    freeSurface(win.bgDC);
    freeSurface(win.frameDC);
    freeSurface(win.clockDC);
    freeSurface(win.promptDC);
}

} // namespace lock
