#include "lock/screen/cachefile.h"
#include <algorithm>
#include <cstring>

namespace lock {

namespace {

constexpr char magic[8] = {'T', 'S', 'M', 'R', 'P', 'I', 'X', '\0'};
// Bumped whenever the pictures would come out differently (crop, dimming, pixel format).
constexpr uint32_t version = 1;
constexpr uint32_t maxPictures = 16;
constexpr int maxSide = 16384;
constexpr uint64_t maxTotal = uint64_t(1) << 30; // larger sets are made in memory each lock
constexpr size_t fixedBytes = 32, entryBytes = 24;

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i) s += char((v >> (8 * i)) & 0xFF);
}
uint32_t get32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}
uint64_t get64(std::string_view s, size_t at) {
    return get32(s, at) | (uint64_t(get32(s, at + 4)) << 32);
}

uint64_t headerBytesFor(size_t count) {
    return (fixedBytes + entryBytes * count + 63) & ~uint64_t(63);
}

struct Fnv {
    uint64_t h = 14695981039346656037ull;
    void byte(uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(uint8_t(v >> (8 * i)));
    }
};

} // namespace

std::vector<PictureKind> picturesFor(const std::vector<ScreenKind>& screens) {
    std::vector<PictureKind> out;
    auto add = [&out](PictureKind p) {
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    for (const ScreenKind& s : screens) {
        if (s.w <= 0 || s.h <= 0) continue;
        if (s.primary) {
            add({s.w, s.h, Shade::clock});
            add({s.w, s.h, Shade::prompt});
        } else {
            add({s.w, s.h, Shade::none});
        }
    }
    return out;
}

uint64_t cacheKey(const WallpaperId& wallpaper, const std::vector<PictureKind>& pictures) {
    Fnv f;
    f.u64(version);
    f.u64(wallpaper.path.size());
    for (wchar_t c : wallpaper.path) f.u64(uint16_t(c));
    f.u64(wallpaper.size);
    f.u64(wallpaper.writeTime);
    f.u64(pictures.size());
    for (const PictureKind& p : pictures) {
        f.u64(uint32_t(p.w));
        f.u64(uint32_t(p.h));
        f.u64(uint32_t(p.shade));
    }
    return f.h;
}

std::optional<CacheLayout> cacheLayout(const std::vector<PictureKind>& pictures) {
    if (pictures.empty() || pictures.size() > maxPictures) return std::nullopt;
    CacheLayout l;
    l.headerBytes = headerBytesFor(pictures.size());
    uint64_t at = l.headerBytes;
    for (const PictureKind& p : pictures) {
        if (p.w <= 0 || p.h <= 0 || p.w > maxSide || p.h > maxSide || uint32_t(p.shade) > 2) return std::nullopt;
        l.offsets.push_back(at);
        at += uint64_t(p.w) * uint64_t(p.h) * 4;
        if (at > maxTotal) return std::nullopt;
    }
    l.totalBytes = at;
    return l;
}

std::string cacheHeader(uint64_t key, const std::vector<PictureKind>& pictures) {
    const std::optional<CacheLayout> l = cacheLayout(pictures);
    if (!l) return {};
    std::string s(magic, sizeof magic);
    put32(s, version);
    put32(s, uint32_t(pictures.size()));
    put64(s, key);
    put64(s, l->totalBytes);
    for (size_t i = 0; i < pictures.size(); ++i) {
        put32(s, uint32_t(pictures[i].w));
        put32(s, uint32_t(pictures[i].h));
        put32(s, uint32_t(pictures[i].shade));
        put32(s, 0);
        put64(s, l->offsets[i]);
    }
    s.resize(l->headerBytes, '\0');
    return s;
}

std::optional<CacheHeader> parseCacheHeader(std::string_view bytes) {
    if (bytes.size() < fixedBytes || std::memcmp(bytes.data(), magic, sizeof magic) != 0) return std::nullopt;
    if (get32(bytes, 8) != version) return std::nullopt;
    const uint32_t count = get32(bytes, 12);
    if (count == 0 || count > maxPictures || bytes.size() < headerBytesFor(count)) return std::nullopt;
    CacheHeader h;
    h.key = get64(bytes, 16);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = fixedBytes + entryBytes * i;
        const uint32_t w = get32(bytes, at), ht = get32(bytes, at + 4), shade = get32(bytes, at + 8);
        if (w == 0 || ht == 0 || w > uint32_t(maxSide) || ht > uint32_t(maxSide) || shade > 2 ||
            get32(bytes, at + 12) != 0)
            return std::nullopt;
        h.pictures.push_back({int(w), int(ht), Shade(shade)});
    }
    const std::optional<CacheLayout> l = cacheLayout(h.pictures);
    if (!l || get64(bytes, 24) != l->totalBytes) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i)
        if (get64(bytes, fixedBytes + entryBytes * i + 16) != l->offsets[i]) return std::nullopt;
    h.layout = *l;
    return h;
}

bool cacheMatches(std::string_view headerBytes, uint64_t fileSize, uint64_t key,
                  const std::vector<PictureKind>& pictures) {
    const std::optional<CacheHeader> h = parseCacheHeader(headerBytes);
    return h && h->key == key && h->pictures == pictures && h->layout.totalBytes == fileSize;
}

bool cacheNamesWallpaper(std::string_view headerBytes, const WallpaperId& wallpaper) {
    const std::optional<CacheHeader> h = parseCacheHeader(headerBytes);
    return h && h->key == cacheKey(wallpaper, h->pictures);
}

} // namespace lock
