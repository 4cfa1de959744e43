#include "lock/screen/wallpaper.h"
#include <wincodec.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include "lock/screen/shrink.h"
#include "win/layer.h"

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

namespace {

// The one-pixel black source of the dimming, kept for the process; none when GDI is short.
HDC blackPixel() {
    static win::Surface px;
    if (!px) {
        HDC screen = GetDC(nullptr);
        px = win::makeSurface(screen, 1, 1);
        ReleaseDC(nullptr, screen);
        if (px) PatBlt(px.dc.h, 0, 0, 1, 1, BLACKNESS);
    }
    return px.dc.h;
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
    HDC black = blackPixel();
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
    if (!t) t = readDimTable(dimOf(shade));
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

} // namespace lock
