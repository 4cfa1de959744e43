#include "lock/paint.h"
#include <objidl.h> // gdiplus.h needs it under WIN32_LEAN_AND_MEAN
#include <gdiplus.h>
#include "lock/layout.h"
#include "lock/locale.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/utf.h"

namespace lock {

using win::font;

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

// The one-pixel colour sources live for the whole process.
win::Surface blackPixel, whitePixel;

void fill(HDC dc, int w, int h, COLORREF colour) {
    win::OwnedBrush brush(CreateSolidBrush(colour));
    RECT r{0, 0, w, h};
    FillRect(dc, &r, brush.h);
}

HDC onePixel(win::Surface& px, COLORREF colour) {
    if (!px) {
        HDC screen = GetDC(nullptr);
        px = win::makeSurface(screen, 1, 1);
        ReleaseDC(nullptr, screen);
        if (px) fill(px.dc.h, 1, 1, colour);
    }
    return px.dc.h;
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

void drawClock(HDC dc, const screenWin& win, const View& view) {
    const bool windowsLook = view.windowsLook;
    const ClockLayout l = clockLayout(win.w, win.h, windowsLook);
    const wchar_t* timeFace = L"Segoe UI Variable Display";
    if (!windowsLook) {
        win::OwnedFont title(font(l.titleFont, 600, L"Segoe UI"));
        text(dc, "tesmarin", l.title, title.h, titleColour, centred);
    }
    win::OwnedFont time(font(l.timeFont, windowsLook ? 600 : 200, timeFace));
    win::OwnedFont date(font(l.dateFont, windowsLook ? 500 : 400, windowsLook ? timeFace : L"Segoe UI"));
    text(dc, view.time, l.time, time.h, white, centred);
    text(dc, view.date, l.date, date.h, white, centred);
}

void drawPrompt(HDC dc, const screenWin& win, const View& view) {
    const bool windowsLook = view.windowsLook;
    const PromptLayout l = promptLayout(win.w, win.h);
    {
        win::OwnedBrush brush(CreateSolidBrush(avatarColour));
        win::SelectGuard b(dc, brush.h);
        win::SelectGuard p(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, l.avatar.left, l.avatar.top, l.avatar.right, l.avatar.bottom);
    }
    const std::string initial = windowsLook ? std::string() : avatarInitial(view.name);
    if (initial.empty()) { // the Windows look, or a name with nothing to show
        drawPersonGlyph(dc, l);
    } else {
        win::OwnedFont f(font(l.initialFont, 500, L"Segoe UI"));
        text(dc, initial, l.avatar, f.h, white, centred);
    }
    {
        win::OwnedFont f(font(l.nameFont, 600, L"Segoe UI Variable Display"));
        text(dc, view.name, l.name, f.h, white, centred);
    }
    if (HDC white = onePixel(whitePixel, RGB(0xFF, 0xFF, 0xFF))) {
        blend(dc, l.box, white, boxAlpha);
        if (l.underline.h > 0) blend(dc, l.underline, white, underlineAlpha);
    }

    win::OwnedFont boxFont(font(l.boxFont, 400, L"Segoe UI"));
    if (view.maskCount > 0) {
        std::string mask;
        for (size_t i = 0; i < view.maskCount; ++i) mask += "\xE2\x97\x8F"; // U+25CF
        text(dc, mask, l.boxText, boxFont.h, white, field);
    } else {
        const char* placeholder = windowsLook ? (view.korean ? "암호" : "Password")
                                              : (view.korean ? "tesmarin 암호" : "tesmarin password");
        text(dc, placeholder, l.boxText, boxFont.h, placeholderColour, field);
    }
    if (!view.message.empty()) text(dc, view.message, l.message, boxFont.h, white, centred);
}

} // namespace

void drawText(HDC dc, std::string_view s, int left, int top, int right, int bottom, HFONT f, COLORREF colour,
              UINT format) {
    const auto wide = win::u16(s);
    if (!wide) return;
    win::SelectGuard selected(dc, f);
    SetTextColor(dc, colour);
    RECT r{left, top, right, bottom};
    DrawTextW(dc, wide->c_str(), -1, &r, format);
}

Wallpaper loadWallpaper(const std::vector<screenWin>&) {
    Wallpaper out;
    wchar_t path[520]{};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, 520, path, 0);
    if (win::fromUtf16(path, 520).empty()) return out;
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
    if (!startup || !fromFile || !width || !height || !toBitmap || !dispose) return out;
    static ULONG_PTR token = 0;
    if (!token) {
        gp::GdiplusStartupInput input;
        if (startup(&token, &input, nullptr) != gp::Ok) return out;
    }
    gp::GpBitmap* image = nullptr;
    if (fromFile(path, &image) != gp::Ok || !image) return out;
    UINT w = 0, h = 0;
    width(image, &w);
    height(image, &h);
    HBITMAP bitmap = nullptr;
    toBitmap(image, &bitmap, 0xFF000000);
    dispose(image);
    out.bitmap.reset(bitmap);
    if (!bitmap || w == 0 || h == 0) return Wallpaper();
    out.w = static_cast<int>(w);
    out.h = static_cast<int>(h);
    return out;
}

void buildPictures(screenWin& win, const Wallpaper& wallpaper) {
    if (!wallpaper.bitmap) return;
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    win::Surface& picture = win.primary ? win.clockView : win.background;
    picture = win::makeSurface(screen, win.w, win.h);
    if (picture) {
        win::OwnedDC image(CreateCompatibleDC(screen));
        if (image) {
            win::SelectGuard selected(image.h, wallpaper.bitmap.h);
            const Crop c = coverCrop(wallpaper.w, wallpaper.h, win.w, win.h);
            SetStretchBltMode(picture.dc.h, HALFTONE);
            SetBrushOrgEx(picture.dc.h, 0, 0, nullptr);
            if (!StretchBlt(picture.dc.h, 0, 0, win.w, win.h, image.h, c.sx, c.sy, c.sw, c.sh, SRCCOPY))
                picture.reset();
        } else {
            picture.reset();
        }
    }
    if (win.primary && win.clockView) {
        // Both views are dimmed once here, so switching between them only copies.
        win.promptView = win::makeSurface(screen, win.w, win.h);
        HDC black = onePixel(blackPixel, RGB(0, 0, 0));
        if (win.promptView && black) {
            BitBlt(win.promptView.dc.h, 0, 0, win.w, win.h, win.clockView.dc.h, 0, 0, SRCCOPY);
            blend(win.promptView.dc.h, 0, 0, win.w, win.h, black, promptDim);
        } else {
            win.promptView.reset();
        }
        if (black)
            blend(win.clockView.dc.h, 0, 0, win.w, win.h, black, clockDim);
        else
            win.clockView.reset();
    }
    ReleaseDC(nullptr, screen);
}

void paint(const screenWin& win, const View& view) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(win.hwnd.h, &ps);
    if (!dc) return;
    if (!win.primary) { // other monitors show their wallpaper alone, undimmed
        if (win.background)
            BitBlt(dc, 0, 0, win.w, win.h, win.background.dc.h, 0, 0, SRCCOPY);
        else
            fill(dc, win.w, win.h, flatColour);
        EndPaint(win.hwnd.h, &ps);
        return;
    }
    const BYTE alpha = view.prompt ? promptDim : clockDim;
    // None: the flat colour, dimmed by arithmetic.
    const HDC dimmed = (view.prompt ? win.promptView : win.clockView).dc.h;
    // Only the strip holding the texts goes through an off-screen frame; the rest of the
    // window gets its background straight. Each pixel is still written once, so nothing
    // flickers, and a paint copies a strip instead of the whole screen.
    const Rect band = view.prompt ? textBand(win.w, promptLayout(win.w, win.h))
                                  : textBand(win.w, clockLayout(win.w, win.h, view.windowsLook));
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
    background(dc, {0, 0, win.w, win.h}, dimmed, alpha);
    RestoreDC(dc, saved);

    // Drawn in window coordinates; short of GDI memory, straight onto the screen instead.
    const win::Surface frame = win::makeSurface(dc, band.width(), band.height());
    HDC target = frame ? frame.dc.h : dc;
    if (frame) SetViewportOrgEx(target, -band.left, -band.top, nullptr);
    background(target, band, dimmed, alpha);
    SetBkMode(target, TRANSPARENT);
    if (view.prompt)
        drawPrompt(target, win, view);
    else
        drawClock(target, win, view);
    if (frame)
        BitBlt(dc, band.left, band.top, band.width(), band.height(), target, band.left, band.top, SRCCOPY);
    EndPaint(win.hwnd.h, &ps);
}

} // namespace lock
