#include "lock/screen/paint.h"
#include <algorithm>
#include "lock/screen/layout.h"
#include "lock/screen/pictures.h"
#include "lock/screen/wallpaper.h"
#include "lock/screen/wrap.h"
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
constexpr BYTE boxAlpha = 50, underlineAlpha = 230;
constexpr UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr UINT glyph = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT field = DT_VCENTER | DT_SINGLELINE;

// The one-pixel colour source lives for the whole process.
win::Surface whitePixel;

// The frame the primary's texts are drawn in, kept from paint to paint: a new frame per
// paint pays for its fresh pages every time (tens of milliseconds for a 4K band).
win::Surface textFrame;
int textFrameW = 0, textFrameH = 0;

// The frame, made when the one kept is missing or does not fit w x h; none when GDI memory is
// short.
HDC textFrameFor(HDC dc, int w, int h) {
    if (!textFrame || textFrameW != w || textFrameH < h) {
        textFrame.reset(); // the old frame's memory goes before the new one's comes
        textFrame = win::makeSurface(dc, w, h);
        textFrameW = w;
        textFrameH = h;
    }
    return textFrame.dc.h;
}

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

// The view's dimmed background over r: the view's picture of the wallpaper, else the flat
// colour dimmed by arithmetic (the blend's formula, without a blend over the screen).
void background(HDC dc, const Rect& r, const PictureKind& view) {
    if (copyPicture(dc, r, view)) return;
    const BYTE alpha = dimOf(view.shade);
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

// The owner's message in the date's face, on at most two lines of the box; the system's font
// fallback draws what the face lacks, as it does for the name. Measured as it is drawn.
void drawLockMessage(HDC dc, const View& view, const Rect& box, int height, int pitch, bool fromBottom) {
    const auto wide = win::u16(view.lockMessage);
    if (!wide || wide->empty()) return;
    win::OwnedFont f(font(height, view.windowsLook ? 500 : 400,
                          view.windowsLook ? L"Segoe UI Variable Display" : L"Segoe UI"));
    win::SelectGuard selected(dc, f.h);
    const auto widthOf = [dc](const std::wstring& line) {
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        return static_cast<int>(r.right - r.left);
    };
    const std::vector<std::wstring> lines = wrapLines(*wide, box.width(), 2, widthOf);
    const std::vector<Rect> at = lockMessageLines(box, pitch, static_cast<int>(lines.size()), fromBottom);
    SetTextColor(dc, white);
    for (size_t i = 0; i < lines.size(); ++i) {
        RECT r{at[i].left, at[i].top, at[i].right, at[i].bottom};
        DrawTextW(dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &r, centred);
    }
}

void drawClock(HDC dc, const ScreenKind& win, const View& view) {
    const bool windowsLook = view.windowsLook;
    const ClockLayout l = clockLayout(win.w, win.h, windowsLook, !view.lockMessage.empty());
    const wchar_t* timeFace = L"Segoe UI Variable Display";
    if (!windowsLook) {
        win::OwnedFont title(font(l.titleFont, 600, L"Segoe UI"));
        text(dc, "tesmarin", l.title, title.h, titleColour, centred);
    }
    win::OwnedFont time(font(l.timeFont, windowsLook ? 600 : 200, timeFace));
    win::OwnedFont date(font(l.dateFont, windowsLook ? 500 : 400, windowsLook ? timeFace : L"Segoe UI"));
    text(dc, view.time, l.time, time.h, white, centred);
    text(dc, view.date, l.date, date.h, white, centred);
    drawLockMessage(dc, view, l.lockMessage, l.lockMessageFont, l.lockMessageLine, false);
}

void drawPrompt(HDC dc, const ScreenKind& win, const View& view) {
    const bool windowsLook = view.windowsLook;
    const PromptLayout l = promptLayout(win.w, win.h, !view.lockMessage.empty());
    drawLockMessage(dc, view, l.lockMessage, l.lockMessageFont, l.lockMessageLine, true);
    {
        win::OwnedBrush brush(CreateSolidBrush(avatarColour));
        win::SelectGuard b(dc, brush.h);
        win::SelectGuard p(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, l.avatar.left, l.avatar.top, l.avatar.right, l.avatar.bottom);
    }
    const std::string initial = windowsLook ? std::string() : view.initial;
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
        text(dc, view.placeholder, l.boxText, boxFont.h, placeholderColour, field);
    }
    if (!view.message.empty()) text(dc, view.message, l.message, boxFont.h, white, centred);
}

// The keyboard's glyph (U+E765) from the icon fonts of Windows 11 and 10; without either, a
// keyboard drawn in white: its outline, two rows of keys and the space bar.
void drawKeyboardGlyph(HDC dc, const ButtonLayout& l) {
    static const wchar_t* const face = fontInstalled(L"Segoe Fluent Icons")  ? L"Segoe Fluent Icons"
                                       : fontInstalled(L"Segoe MDL2 Assets") ? L"Segoe MDL2 Assets"
                                                                              : nullptr;
    if (face) {
        win::OwnedFont f(font(l.glyphFont, 400, face));
        text(dc, "\xEE\x9D\xA5", l.box, f.h, white, glyph);
        return;
    }
    const int u = std::max(1, l.box.height() / 18); // a key's side and the outline's width
    const int w = 15 * u, h = 9 * u;
    const int x = l.box.left + (l.box.width() - w) / 2, y = l.box.top + (l.box.height() - h) / 2;
    win::OwnedBrush brush(CreateSolidBrush(white));
    const auto box = [&](int left, int top, int width, int height) {
        const RECT r{left, top, left + width, top + height};
        FillRect(dc, &r, brush.h);
    };
    box(x, y, w, u);
    box(x, y + h - u, w, u);
    box(x, y, u, h);
    box(x + w - u, y, u, h);
    for (int row = 0; row < 2; ++row)
        for (int key = 0; key < 6; ++key) box(x + 2 * u + key * 2 * u, y + 2 * u + row * 2 * u, u, u);
    box(x + 4 * u, y + 6 * u, w - 8 * u, u); // the space bar
}

// The button drawn whole in a frame of its own, so that nothing flickers as the prompt repaints.
void drawKeyboardButton(HDC dc, const ScreenKind& win, const View& view, const PictureKind& shown) {
    const ButtonLayout l = keyboardButton(win.w, win.h, view.windowsLook);
    const Rect& b = l.box;
    win::Surface frame = win::makeSurface(dc, b.width(), b.height());
    HDC target = frame ? frame.dc.h : dc;
    if (frame) SetViewportOrgEx(target, -b.left, -b.top, nullptr);
    background(target, b, shown);
    if (HDC white = onePixel(whitePixel, RGB(0xFF, 0xFF, 0xFF)))
        blend(target, {b.left, b.top, b.width(), b.height()}, white, boxAlpha); // as the password box
    SetBkMode(target, TRANSPARENT);
    drawKeyboardGlyph(target, l);
    if (frame) BitBlt(dc, b.left, b.top, b.width(), b.height(), target, b.left, b.top, SRCCOPY);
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

void paint(HWND hwnd, const ScreenKind& win, const View& view) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    if (!win.primary) { // other monitors show their wallpaper alone, undimmed
        if (!copyPicture(dc, {0, 0, win.w, win.h}, {win.w, win.h, Shade::none})) fill(dc, win.w, win.h, flatColour);
        EndPaint(hwnd, &ps);
        return;
    }
    const PictureKind shown{win.w, win.h, view.prompt ? Shade::prompt : Shade::clock};
    // Only the strip holding the texts goes through an off-screen frame; the rest of the
    // window gets its background straight. Each pixel is still written once, so nothing
    // flickers, and a paint copies a strip instead of the whole screen.
    if (view.bare) {
        background(dc, {0, 0, win.w, win.h}, shown);
        EndPaint(hwnd, &ps);
        return;
    }
    const bool message = !view.lockMessage.empty();
    const Rect band = view.prompt ? textBand(win.w, promptLayout(win.w, win.h, message))
                                  : textBand(win.w, clockLayout(win.w, win.h, view.windowsLook, message));
    const bool button = view.prompt && view.keyboard;
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
    if (button) {
        const Rect b = keyboardButton(win.w, win.h, view.windowsLook).box;
        ExcludeClipRect(dc, b.left, b.top, b.right, b.bottom);
    }
    background(dc, {0, 0, win.w, win.h}, shown);
    RestoreDC(dc, saved);
    if (button) drawKeyboardButton(dc, win, view, shown);

    // Drawn in window coordinates; short of GDI memory, straight onto the screen instead.
    const HDC frame = textFrameFor(dc, win.w, band.height());
    HDC target = frame ? frame : dc;
    if (frame) SetViewportOrgEx(target, -band.left, -band.top, nullptr);
    background(target, band, shown);
    SetBkMode(target, TRANSPARENT);
    if (view.prompt)
        drawPrompt(target, win, view);
    else
        drawClock(target, win, view);
    if (frame)
        BitBlt(dc, band.left, band.top, band.width(), band.height(), target, band.left, band.top, SRCCOPY);
    EndPaint(hwnd, &ps);
}

void readyTextFrame(HWND hwnd, const ScreenKind& win, bool lockMessage) {
    int h = textBand(win.w, promptLayout(win.w, win.h, lockMessage)).height();
    for (const bool windowsLook : {false, true})
        h = std::max(h, textBand(win.w, clockLayout(win.w, win.h, windowsLook, lockMessage)).height());
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    if (HDC frame = textFrameFor(dc, win.w, h)) PatBlt(frame, 0, 0, win.w, h, BLACKNESS); // its pages in now
    ReleaseDC(hwnd, dc);
}

} // namespace lock
