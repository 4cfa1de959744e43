#include "lock/screen/pictures.h"
#include <algorithm>
#include <optional>
#include "lock/screen/wallpaper.h"
#include "store/files.h"
#include "win/geometry.h"
#include "win/memory.h"
#include "win/owned.h"

namespace lock {

namespace {

struct Picture {
    PictureKind kind;
    win::Surface surface;         // in memory: a 32-bit DIB section, or the prompt view's copy
    const void* mapped = nullptr; // or the cache file's pixels (32-bit top-down rows), read-only
};

// The open cache file and its read-only view, which the pictures over it need for as long as
// they live: kept until the process ends. The file is open for reading alone and the view
// maps it for reading alone, so no code of this process can write it; only read-sharing is
// granted while it is open, so no other program can change what is mapped.
win::OwnedHandle cacheFile;
win::OwnedView cacheView;
std::vector<Picture> pictures;

std::optional<WallpaperId> wallpaper; // none: no wallpaper, the plain colour
bool cacheTried = false;
// Made in memory at lock start for want of a cache file: written there once they show.
struct Pending {
    std::wstring path;
    uint64_t key = 0;
    std::vector<PictureKind> wanted;
};
std::optional<Pending> pending;
// The prompt views are needed at the first key only: they are made from the decoded wallpaper,
// kept here for them, once the rest shows.
struct Later {
    Wallpaper decoded;
    std::vector<PictureKind> kinds;
};
std::optional<Later> later;

// When the cache file does not hold the pictures, the wallpaper is decoded on a thread of its
// own while the hook and the windows come up, for the sizes the monitors have when the
// decoder asks. Only that thread uses `early` until it ends.
struct EarlyDecode {
    std::wstring path;
    std::vector<PictureKind> wanted;
    Wallpaper decoded;
};
EarlyDecode early;
win::OwnedHandle decodeThread;

// What the decoder needs to cover.
std::vector<Size> sizesOf(const std::vector<PictureKind>& kinds) {
    std::vector<Size> out;
    for (const PictureKind& kind : kinds) out.push_back({kind.w, kind.h});
    return out;
}

std::vector<ScreenKind> screensNow() {
    std::vector<ScreenKind> out;
    for (const win::Monitor& m : win::monitors()) out.push_back({m.rect.width(), m.rect.height(), m.primary});
    return out;
}

// The old picture's DC goes before its bitmap: a bitmap still selected cannot be deleted.
void replace(Picture& old, win::Surface&& with) {
    old.surface.reset();
    old.surface.bitmap = std::move(with.bitmap);
    old.surface.dc = std::move(with.dc);
    old.mapped = nullptr;
}

const Picture* find(const PictureKind& kind) {
    for (const Picture& p : pictures)
        if (p.kind == kind) return &p;
    return nullptr;
}

BITMAPINFO infoOf(const PictureKind& kind) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kind.w, -kind.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return info;
}

// A 32-bit top-down DIB section in memory, selected into a memory DC; empty when the system
// refuses it.
win::Surface dibSurface(const PictureKind& kind) {
    const BITMAPINFO info = infoOf(kind);
    void* bits = nullptr;
    win::Surface s;
    s.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!s.bitmap || !bits) return win::Surface();
    s.dc.reset(CreateCompatibleDC(nullptr));
    if (s.dc && !SelectObject(s.dc.h, s.bitmap.h)) s.dc.reset();
    if (!s.dc) return win::Surface();
    return s;
}

// Every page of each surface made resident before the drawing (see win::makeResident), while
// the decoder works on its own thread.
void touchPages(const std::vector<win::Surface>& surfaces) {
    for (const win::Surface& s : surfaces) {
        DIBSECTION ds{};
        if (GetObjectW(s.bitmap.h, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits)
            win::makeResident(ds.dsBm.bmBits, size_t(ds.dsBm.bmWidthBytes) * size_t(ds.dsBm.bmHeight));
    }
}

std::optional<uint64_t> sizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return std::nullopt;
    return uint64_t(size.QuadPart);
}

std::string headerOf(HANDLE file) {
    std::string header(maxCacheHeaderBytes, '\0');
    DWORD got = 0;
    if (!ReadFile(file, header.data(), DWORD(header.size()), &got, nullptr)) return {};
    header.resize(got);
    return header;
}
// Whether the cache file holds the pictures for this key; not when it holds other ones, is
// damaged, foreign or in use by another lock.
bool holds(HANDLE file, uint64_t key, const std::vector<PictureKind>& wanted) {
    const std::optional<uint64_t> size = sizeOf(file);
    return size && cacheMatches(headerOf(file), *size, key, wanted);
}

// Whether the cache file holds pictures of the wallpaper, for whichever monitors.
bool namesWallpaper(const std::wstring& path) {
    const win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.h != INVALID_HANDLE_VALUE && cacheNamesWallpaper(headerOf(file.h), *wallpaper);
}

// The pixels of each picture in the cache file, when it holds them for this key; empty
// otherwise. One file serves a lock: the pictures over the first stay in use.
std::vector<const void*> readCache(const std::wstring& path, uint64_t key, const std::vector<PictureKind>& wanted) {
    if (cacheView) return {};
    win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE || !holds(file.h, key, wanted)) return {};
    const win::OwnedHandle section(CreateFileMappingW(file.h, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!section) return {};
    win::OwnedView view(MapViewOfFile(section.h, FILE_MAP_READ, 0, 0, 0));
    if (!view) return {};
    const std::optional<CacheLayout> layout = cacheLayout(wanted); // holds: its header matched
    std::vector<const void*> out;
    for (const uint64_t offset : layout->offsets) out.push_back(static_cast<const char*>(view.h) + offset);
    cacheFile = std::move(file);
    cacheView = std::move(view);
    return out;
}

bool writeAll(HANDLE file, const void* data, uint64_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD part = DWORD(std::min<uint64_t>(size, 1u << 24));
        DWORD done = 0;
        if (!WriteFile(file, bytes, part, &done, nullptr) || done != part) return false;
        bytes += part;
        size -= part;
    }
    return true;
}

// The pictures written to a new cache file by a handle of its own, the header last and only
// once the pixels are on the disk, so that neither a file cut short nor a power loss leaves a
// header over missing pixels; then the file is opened for reading and mapped in their place.
// False (the pictures stay in memory) when it cannot be made: no folder, no space, another
// lock holding it.
bool writeCache(const std::wstring& path, uint64_t key, const std::vector<PictureKind>& wanted) {
    std::vector<const void*> bits;
    for (const PictureKind& kind : wanted) {
        const Picture* p = find(kind);
        DIBSECTION ds{};
        if (!p || GetObjectW(p->surface.bitmap.h, sizeof ds, &ds) != sizeof ds || !ds.dsBm.bmBits ||
            uint64_t(ds.dsBm.bmWidthBytes) * uint64_t(ds.dsBm.bmHeight) != uint64_t(kind.w) * kind.h * 4)
            return false;
        bits.push_back(ds.dsBm.bmBits);
    }
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos) store::createFolders(path.substr(0, slash));
    {
        // Nobody reads the file while it is being made.
        win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.h == INVALID_HANDLE_VALUE) return false;
        const std::string header = cacheHeader(key, wanted);
        GdiFlush();
        bool written = writeAll(file.h, std::string(header.size(), '\0').data(), header.size());
        for (size_t i = 0; written && i < wanted.size(); ++i)
            written = writeAll(file.h, bits[i], uint64_t(wanted[i].w) * wanted[i].h * 4);
        LARGE_INTEGER start{};
        written = written && FlushFileBuffers(file.h) && SetFilePointerEx(file.h, start, nullptr, FILE_BEGIN) &&
                  writeAll(file.h, header.data(), header.size());
        if (!written) { // a full disk: nothing half-made is left to take its space
            file.reset();
            DeleteFileW(path.c_str());
            return false;
        }
    }
    const std::vector<const void*> mapped = readCache(path, key, wanted);
    for (size_t i = 0; i < mapped.size(); ++i) // none: written for the next lock, this one keeps its own
        for (Picture& p : pictures)
            if (p.kind == wanted[i]) {
                replace(p, win::Surface());
                p.mapped = mapped[i];
            }
    return true;
}

// The file's size and time as they are now (zero when it cannot be read).
WallpaperId identify(const std::wstring& path) {
    WallpaperId id;
    id.path = path;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        id.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        id.writeTime = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    }
    return id;
}

DWORD WINAPI decodeEarly(void*) {
    early.decoded = decodeWallpaper(early.path.c_str(), [] {
        early.wanted = picturesFor(screensNow());
        return sizesOf(early.wanted);
    });
    return 0;
}

// The wallpaper decoded early for exactly these pictures; none when it was decoded for
// others, or not at all. Waits for the decoder: no longer than decoding here would take.
Wallpaper takeEarly(const std::vector<PictureKind>& wanted) {
    if (!decodeThread) return Wallpaper();
    WaitForSingleObject(decodeThread.h, INFINITE);
    decodeThread.reset();
    Wallpaper out = early.wanted == wanted ? std::move(early.decoded) : Wallpaper();
    early = EarlyDecode();
    return out;
}

} // namespace

std::wstring cachePath() {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    return store::joinPath(store::joinPath(std::wstring(buffer, n), L"Tesmarin"), L"wallpaper.cache");
}

namespace {

// The desktop wallpaper as it is at lock start.
void noteWallpaper() {
    wchar_t path[520]{};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, 520, path, 0);
    path[519] = L'\0';
    if (path[0]) wallpaper = identify(path);
}

} // namespace

void startPictures() {
    noteWallpaper();
    if (!wallpaper) return;
    const std::wstring cache = cachePath();
    if (!cache.empty() && namesWallpaper(cache)) {
        // Mapped at once, the pictures make the windows' first frame: a frame of the plain
        // colour first would cost a whole screen's drawing more.
        const std::vector<PictureKind> wanted = picturesFor(screensNow());
        const std::vector<const void*> cached =
            cacheLayout(wanted) ? readCache(cache, cacheKey(*wallpaper, wanted), wanted) : std::vector<const void*>();
        if (!cached.empty()) {
            cacheTried = true;
            for (size_t i = 0; i < wanted.size(); ++i) pictures.push_back({wanted[i], win::Surface(), cached[i]});
            return;
        }
    }
    // The decoder's first step needs no sizes (under Wine it is all of the decoding): it starts
    // before the monitors are read, and reads them when it needs them.
    early.path = wallpaper->path;
    // Without a thread the wallpaper is decoded when the windows want it, as before.
    decodeThread.reset(CreateThread(nullptr, 0, decodeEarly, nullptr, 0, nullptr));
    if (!decodeThread) early = EarlyDecode();
}

bool preparePictures(const std::vector<ScreenKind>& set) {
    std::vector<PictureKind> missing;
    for (const PictureKind& kind : picturesFor(set))
        if (!find(kind)) missing.push_back(kind);
    if (missing.empty() || !wallpaper) return false;

    // The cache serves the set the lock starts with; a set made after a display change
    // draws in memory rather than replace the file this lock has mapped.
    const bool startSet = !cacheTried;
    cacheTried = true;
    const std::wstring path = startSet ? cachePath() : std::wstring();
    const std::optional<CacheLayout> layout = cacheLayout(missing);
    const uint64_t key = cacheKey(*wallpaper, missing);
    if (!path.empty() && layout) {
        const std::vector<const void*> cached = readCache(path, key, missing);
        if (!cached.empty()) {
            takeEarly({}); // the file serves: whatever was made early is freed
            for (size_t i = 0; i < missing.size(); ++i) pictures.push_back({missing[i], win::Surface(), cached[i]});
            return true;
        }
    }

    // After a display change: a file written anew while locked is no longer the picture this
    // lock started with, and shows from the next lock on; a new monitor keeps the plain colour.
    if (!startSet) {
        const WallpaperId now = identify(wallpaper->path);
        if (now.size != wallpaper->size || now.writeTime != wallpaper->writeTime) return false;
    }
    // The lock starts with the clock view (no key is handled before its pictures show), so
    // there the prompt views wait until the rest shows. The others are made, and their memory
    // touched, before the decoder is waited for.
    std::vector<PictureKind> now, waiting;
    for (const PictureKind& kind : missing)
        (startSet && kind.shade == Shade::prompt ? waiting : now).push_back(kind);
    std::vector<win::Surface> made;
    for (const PictureKind& kind : now) {
        made.push_back(dibSurface(kind));
        if (!made.back()) { // short of memory: the plain colour
            takeEarly({});
            return false;
        }
    }
    touchPages(made);
    Wallpaper decoded = takeEarly(missing);
    if (!decoded.bitmap) decoded = decodeWallpaper(wallpaper->path.c_str(), [&missing] { return sizesOf(missing); });
    if (!decoded.bitmap) return false;
    // Drawn in memory, where it is quickest; the cache file is written after they show.
    std::vector<HDC> targets;
    for (const win::Surface& s : made) targets.push_back(s.dc.h);
    if (!drawPictures(decoded, now, targets)) return false;
    for (size_t i = 0; i < now.size(); ++i) pictures.push_back({now[i], std::move(made[i]), nullptr});
    if (!waiting.empty()) later = Later{std::move(decoded), std::move(waiting)};
    if (!path.empty() && layout) pending = Pending{path, key, missing};
    return true;
}

void storePictures() {
    if (later) {
        const Later l = std::move(*later);
        later.reset();
        for (const PictureKind& kind : l.kinds) {
            win::Surface s = dibSurface(kind);
            if (s && drawPictures(l.decoded, {kind}, {s.dc.h})) pictures.push_back({kind, std::move(s), nullptr});
        }
    }
    if (!pending) return;
    const Pending p = std::move(*pending);
    pending.reset();
    writeCache(p.path, p.key, p.wanted);
}

void keepPicturesOf(const std::vector<ScreenKind>& set) {
    const std::vector<PictureKind> used = picturesFor(set);
    std::erase_if(pictures,
                  [&used](const Picture& p) { return std::find(used.begin(), used.end(), p.kind) == used.end(); });
}

void readyPromptViews() {
    HDC screen = GetDC(nullptr);
    if (!screen) return;
    for (Picture& p : pictures) {
        if (p.kind.shade != Shade::prompt || !(p.surface || p.mapped)) continue;
        win::Surface copy = win::makeSurface(screen, p.kind.w, p.kind.h);
        if (copy && copyPicture(copy.dc.h, {0, 0, p.kind.w, p.kind.h}, p.kind)) replace(p, std::move(copy));
    }
    ReleaseDC(nullptr, screen);
}

bool copyPicture(HDC dc, const Rect& r, const PictureKind& kind) {
    const Picture* p = find(kind);
    if (!p) return false;
    if (p->surface)
        return BitBlt(dc, r.left, r.top, r.width(), r.height(), p->surface.dc.h, r.left, r.top, SRCCOPY) != 0;
    if (!p->mapped) return false;
    // Only the rows of r, as a top-down image of their own: a source rectangle short of a
    // top-down image's whole height is counted from its bottom (so the clock's strip showed
    // the wallpaper's lower part), and these rows alone are read either way.
    const Rect rows{0, std::max(r.top, 0), kind.w, std::min(r.bottom, kind.h)};
    if (rows.height() <= 0 || r.left < 0 || r.right > kind.w) return false;
    BITMAPINFO info = infoOf(kind);
    info.bmiHeader.biHeight = -rows.height();
    const auto* first = static_cast<const uint8_t*>(p->mapped) + size_t(rows.top) * size_t(kind.w) * 4;
    return StretchDIBits(dc, r.left, rows.top, r.width(), rows.height(), r.left, 0, r.width(), rows.height(), first,
                         &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}

} // namespace lock
