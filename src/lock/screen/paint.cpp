#include "lock/screen/paint.h"
#include <wincodec.h>
#include <algorithm>
#include <climits>
#include <optional>
#include <cstdint>
#include "lock/screen/layout.h"
#include "lock/prompt/locale.h"
#include "lock/screen/pictures.h"
#include "lock/screen/shrink.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/utf.h"

// The decoder's own scaling (JPEG decodes at 1/2, 1/4 or 1/8 for little more than the cost of
// the reduced image); the MinGW headers do not declare it. Methods in the system's order.
struct IWICBitmapSourceTransform : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                                 WICPixelFormatGUID* format,
                                                 WICBitmapTransformOptions transform, UINT stride,
                                                 UINT bufferSize, BYTE* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform,
                                                           BOOL* supported) = 0;
};
__CRT_UUID_DECL(IWICBitmapSourceTransform, 0x3b16811b, 0x6a43, 0x4ec9, 0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13,
                0xb9, 0x40)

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
    const BYTE alpha = view.shade == Shade::prompt ? promptDim : clockDim;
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
        text(dc, placeholderText(windowsLook, view.korean), l.boxText, boxFont.h, placeholderColour, field);
    }
    if (!view.message.empty()) text(dc, view.message, l.message, boxFont.h, white, centred);
}

// The system's own blend of black at one alpha, as a table of what it makes of each value of
// each channel, read from the blend itself over a ramp of every value: the pictures dimmed
// through it are the pixels that blending them whole would give, for a fraction of the cost
// (under Wine the blend also kept a screen-sized copy of its source for good). Read once for
// the process; none when GDI is short of memory for the ramp.
struct DimTable {
    uint8_t b[256], g[256], r[256];
};
std::optional<DimTable> readDimTable(BYTE alpha) {
    HDC black = onePixel(blackPixel, RGB(0, 0, 0));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 256, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    win::OwnedBitmap ramp(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    win::OwnedDC dc(CreateCompatibleDC(nullptr));
    if (!black || !ramp || !bits || !dc) return std::nullopt;
    win::SelectGuard selected(dc.h, ramp.h);
    auto* px = static_cast<uint32_t*>(bits);
    for (uint32_t v = 0; v < 256; ++v) px[v] = v * 0x010101u;
    if (!GdiAlphaBlend(dc.h, 0, 0, 256, 1, black, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, alpha, 0}))
        return std::nullopt;
    GdiFlush();
    DimTable t;
    for (int v = 0; v < 256; ++v) {
        t.b[v] = uint8_t(px[v]);
        t.g[v] = uint8_t(px[v] >> 8);
        t.r[v] = uint8_t(px[v] >> 16);
    }
    return t;
}
const DimTable* dimTable(Shade shade) {
    static std::optional<DimTable> clock, prompt;
    std::optional<DimTable>& t = shade == Shade::prompt ? prompt : clock;
    if (!t) t = readDimTable(shade == Shade::prompt ? promptDim : clockDim);
    return t ? &*t : nullptr;
}

uint32_t* pixelsOf(HDC dc, const PictureKind& p) {
    DIBSECTION ds{};
    if (GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof ds, &ds) != sizeof ds) return nullptr;
    if (ds.dsBm.bmBitsPixel != 32 || ds.dsBm.bmWidth != p.w || ds.dsBm.bmHeight != p.h ||
        ds.dsBm.bmWidthBytes != p.w * 4)
        return nullptr;
    return static_cast<uint32_t*>(ds.dsBm.bmBits);
}

// Rows of source pixels (3 or 4 bytes each, blue first, `stride` apart) from the top.
struct SourceRows {
    const uint8_t* bits = nullptr;
    size_t stride = 0;
    int bytes = 0;
};

// The source dimmed through the table into a picture of w x h 32-bit pixels. The source may
// be the picture itself, dimmed in place.
template <int bytes> void dimRows(const SourceRows& from, uint32_t* to, size_t w, size_t h, const DimTable& t) {
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* s = from.bits + y * from.stride;
        uint32_t* row = to + y * w;
        for (size_t x = 0; x < w; ++x, s += bytes) {
            const uint32_t top = bytes == 4 ? uint32_t(s[3]) << 24 : 0;
            row[x] = top | uint32_t(t.r[s[2]]) << 16 | uint32_t(t.g[s[1]]) << 8 | t.b[s[0]];
        }
    }
}
void dim(const SourceRows& from, uint32_t* to, size_t w, size_t h, const DimTable& t) {
    if (from.bytes == 4)
        dimRows<4>(from, to, w, h, t);
    else
        dimRows<3>(from, to, w, h, t);
}

// The wallpaper's pixels where they hold one picture as they are (of its size, or of its
// width or height with the rest cropped away), row by row from the top (the decoder makes its
// bitmaps top-down; the system does not say so afterwards), in a form the dimming reads (24
// or 32 bits); none when the picture needs them scaled.
SourceRows rowsOf(const Wallpaper& wallpaper, const PictureKind& p) {
    const Crop c = coverCrop(wallpaper.w, wallpaper.h, p.w, p.h);
    DIBSECTION ds{};
    if (c.sw != p.w || c.sh != p.h || GetObjectW(wallpaper.bitmap.h, sizeof ds, &ds) != sizeof ds ||
        !ds.dsBm.bmBits || ds.dsBm.bmWidth != wallpaper.w || ds.dsBm.bmHeight != wallpaper.h ||
        (ds.dsBm.bmBitsPixel != 24 && ds.dsBm.bmBitsPixel != 32) || ds.dsBmih.biCompression != BI_RGB)
        return {};
    const size_t stride = size_t(ds.dsBm.bmWidthBytes);
    const int bytes = ds.dsBm.bmBitsPixel / 8;
    return {static_cast<const uint8_t*>(ds.dsBm.bmBits) + size_t(c.sy) * stride + size_t(c.sx) * size_t(bytes), stride,
            bytes};
}

// The frame decoded smaller by the decoder itself (JPEG scales while it decodes, to 1/2, 1/4
// or 1/8), when such a size still covers `need`; none otherwise.
win::Com<IWICBitmap> decodeReduced(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, Size need,
                                   Size full) {
    win::Com<IWICBitmapSourceTransform> transform;
    if (FAILED(frame->QueryInterface(__uuidof(IWICBitmapSourceTransform),
                                     reinterpret_cast<void**>(transform.out()))))
        return {};
    UINT w = static_cast<UINT>(need.w), h = static_cast<UINT>(need.h);
    if (FAILED(transform->GetClosestSize(&w, &h)) || w > INT_MAX || h > INT_MAX ||
        !decodePath(full, need, Size{INT(w), INT(h)}).reduced)
        return {};
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (FAILED(transform->GetClosestPixelFormat(&format))) return {};
    win::Com<IWICBitmap> bitmap;
    if (FAILED(factory->CreateBitmap(w, h, format, WICBitmapCacheOnLoad, bitmap.out()))) return {};
    win::Com<IWICBitmapLock> lock;
    const WICRect all{0, 0, INT(w), INT(h)};
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    if (FAILED(bitmap->Lock(&all, WICBitmapLockWrite, lock.out())) || FAILED(lock->GetStride(&stride)) ||
        FAILED(lock->GetDataPointer(&size, &data)) ||
        FAILED(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0, stride, size, data)))
        return {};
    return bitmap;
}

// The image at the size the windows need, as a top-down DIB section.
Wallpaper decodeWic(IWICImagingFactory* factory, const wchar_t* path,
                    const std::function<std::vector<Size>()>& windows) {
    win::Com<IWICBitmapDecoder> decoder;
    win::Com<IWICBitmapFrameDecode> frame;
    UINT iw = 0, ih = 0;
    if (FAILED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  decoder.out())) ||
        FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&iw, &ih)))
        return Wallpaper();
    if (iw == 0 || ih == 0 || iw > INT_MAX || ih > INT_MAX) return Wallpaper();
    const Size full{INT(iw), INT(ih)};
    const Size need = decodeSize(full.w, full.h, windows());
    IWICBitmapSource* source = frame.p;
    Size size = full;
    const win::Com<IWICBitmap> reduced =
        need == full ? win::Com<IWICBitmap>() : decodeReduced(factory, frame.p, need, full);
    if (reduced) {
        UINT w = 0, h = 0;
        reduced->GetSize(&w, &h);
        source = reduced.p;
        size = {INT(w), INT(h)};
    }
    // Opaque 24-bit pixels (JPEG, most BMP) are taken as they are; anything else is converted
    // to premultiplied 32-bit, which turns transparent pixels black.
    WICPixelFormatGUID format{};
    const bool bgr = SUCCEEDED(source->GetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR;
    win::Com<IWICFormatConverter> converter;
    if (!bgr) {
        if (FAILED(factory->CreateFormatConverter(converter.out())) ||
            FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                         nullptr, 0, WICBitmapPaletteTypeCustom)))
            return Wallpaper();
        source = converter.p;
    }
    const int bytesPerPixel = bgr ? 3 : 4;
    // What is still larger than the windows need is brought down here, a few rows at a time
    // (where the decoder cannot scale, as under Wine, that is all of it).
    const bool shrink = decodePath(full, need, reduced ? std::optional(size) : std::nullopt).scaled;
    const Size made = shrink ? need : size;
    const uint64_t stride = (uint64_t(made.w) * bytesPerPixel + 3) & ~uint64_t(3),
                   bytes = stride * uint64_t(made.h), sourceRow = uint64_t(size.w) * bytesPerPixel;
    if (bytes > UINT_MAX) return Wallpaper();
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), made.w, -made.h, 1, WORD(bytesPerPixel * 8), BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    Wallpaper out;
    out.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!out.bitmap || !bits) return Wallpaper();
    const auto readRows = [&](int first, int count, uint8_t* into) {
        const WICRect rows{0, first, size.w, count};
        return sourceRow * uint64_t(count) <= UINT_MAX &&
               SUCCEEDED(source->CopyPixels(&rows, UINT(sourceRow), UINT(sourceRow * uint64_t(count)), into));
    };
    const bool copied =
        shrink ? shrinkImage(size, need, bytesPerPixel, readRows, static_cast<uint8_t*>(bits), size_t(stride))
               : SUCCEEDED(source->CopyPixels(nullptr, UINT(stride), UINT(bytes), static_cast<BYTE*>(bits)));
    if (!copied) return Wallpaper();
    out.w = made.w;
    out.h = made.h;
    return out;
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

Wallpaper decodeWallpaper(const wchar_t* path, const std::function<std::vector<Size>()>& sizes) {
    if (!path || !path[0]) return Wallpaper();
    // The Imaging Component rather than GDI+: its JPEG decoder can decode at a fraction of the
    // size, close to what the windows need, which measured quicker to the first paint. ole32
    // (and through it windowscodecs) is loaded only when there is an image to decode.
    const wchar_t* dll = L"ole32.dll";
    const auto init = win::systemFunction<decltype(&CoInitializeEx)>(dll, "CoInitializeEx");
    const auto uninit = win::systemFunction<decltype(&CoUninitialize)>(dll, "CoUninitialize");
    const auto create = win::systemFunction<decltype(&CoCreateInstance)>(dll, "CoCreateInstance");
    if (!init || !uninit || !create) return Wallpaper();
    const HRESULT com = init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    Wallpaper out;
    {
        win::Com<IWICImagingFactory> factory;
        if (SUCCEEDED(create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(IWICImagingFactory), reinterpret_cast<void**>(factory.out()))))
            out = decodeWic(factory.p, path, sizes);
    } // every interface released before COM goes
    if (SUCCEEDED(com)) uninit();
    return out;
}

bool drawPictures(const Wallpaper& wallpaper, const std::vector<PictureKind>& wanted,
                  const std::vector<HDC>& targets) {
    if (!wallpaper.bitmap || wanted.size() != targets.size()) return false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    bool ok = true;
    {
        win::OwnedDC image(CreateCompatibleDC(screen));
        if (!image) ok = false;
        win::SelectGuard selected(image.h, wallpaper.bitmap.h);
        for (size_t i = 0; ok && i < wanted.size(); ++i) {
            const PictureKind& p = wanted[i];
            const DimTable* table = p.shade == Shade::none ? nullptr : dimTable(p.shade);
            uint32_t* bits = pixelsOf(targets[i], p);
            if (p.shade != Shade::none && (!table || !bits)) {
                ok = false;
                break;
            }
            // Pixels the wallpaper holds as they are are dimmed straight from it: a copy first
            // would cost as much again.
            const SourceRows direct = table ? rowsOf(wallpaper, p) : SourceRows();
            if (direct.bits) {
                dim(direct, bits, size_t(p.w), size_t(p.h), *table);
                continue;
            }
            const Crop c = coverCrop(wallpaper.w, wallpaper.h, p.w, p.h);
            if (c.sw == p.w && c.sh == p.h) {
                // Nothing to scale: halftoning at 1:1 gives the very same pixels at about twice the cost.
                ok = BitBlt(targets[i], 0, 0, p.w, p.h, image.h, c.sx, c.sy, SRCCOPY) != 0;
            } else {
                SetStretchBltMode(targets[i], HALFTONE);
                SetBrushOrgEx(targets[i], 0, 0, nullptr);
                ok = StretchBlt(targets[i], 0, 0, p.w, p.h, image.h, c.sx, c.sy, c.sw, c.sh, SRCCOPY) != 0;
            }
            if (ok && table) {
                GdiFlush(); // the scaling is done before the pixels are read
                dim({reinterpret_cast<const uint8_t*>(bits), size_t(p.w) * 4, 4}, bits, size_t(p.w), size_t(p.h), *table);
            }
        }
    }
    ReleaseDC(nullptr, screen);
    return ok;
}

void paint(const screenWin& win, const View& view) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(win.hwnd.h, &ps);
    if (!dc) return;
    if (!win.primary) { // other monitors show their wallpaper alone, undimmed
        if (!copyPicture(dc, {0, 0, win.w, win.h}, {win.w, win.h, Shade::none})) fill(dc, win.w, win.h, flatColour);
        EndPaint(win.hwnd.h, &ps);
        return;
    }
    const PictureKind shown{win.w, win.h, view.prompt ? Shade::prompt : Shade::clock};
    // Only the strip holding the texts goes through an off-screen frame; the rest of the
    // window gets its background straight. Each pixel is still written once, so nothing
    // flickers, and a paint copies a strip instead of the whole screen.
    if (view.bare) {
        background(dc, {0, 0, win.w, win.h}, shown);
        EndPaint(win.hwnd.h, &ps);
        return;
    }
    const Rect band = view.prompt ? textBand(win.w, promptLayout(win.w, win.h))
                                  : textBand(win.w, clockLayout(win.w, win.h, view.windowsLook));
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, band.left, band.top, band.right, band.bottom);
    background(dc, {0, 0, win.w, win.h}, shown);
    RestoreDC(dc, saved);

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
    EndPaint(win.hwnd.h, &ps);
}

void readyTextFrame(const screenWin& win) {
    int h = textBand(win.w, promptLayout(win.w, win.h)).height();
    for (const bool windowsLook : {false, true})
        h = std::max(h, textBand(win.w, clockLayout(win.w, win.h, windowsLook)).height());
    HDC dc = GetDC(win.hwnd.h);
    if (!dc) return;
    if (HDC frame = textFrameFor(dc, win.w, h)) PatBlt(frame, 0, 0, win.w, h, BLACKNESS); // its pages in now
    ReleaseDC(win.hwnd.h, dc);
}

} // namespace lock
