// The lock's picture cache file: a header and raw pixels, nothing else. Pictures prepared
// for one wallpaper and one set of monitors, kept so that the next lock need not decode
// the wallpaper again. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lock {

// The wallpaper as it is for the primary window's clock or prompt view (dimmed), or
// undimmed for another monitor.
enum class Shade : uint32_t { none = 0, clock = 1, prompt = 2 };

struct PictureKind {
    int w = 0, h = 0;
    Shade shade = Shade::none;
    bool operator==(const PictureKind&) const = default;
};

struct ScreenKind {
    int w = 0, h = 0;
    bool primary = false;
};

// The wallpaper file as the lock found it: a rewritten file changes its size or time.
struct WallpaperId {
    std::wstring path;
    uint64_t size = 0;
    uint64_t writeTime = 0;
};

// Every picture the windows need, once each, in window order: two for the primary, one for
// each other size.
std::vector<PictureKind> picturesFor(const std::vector<ScreenKind>& screens);

// Names the wallpaper file and the pictures; a different file, a rewrite or other monitors
// give another key.
uint64_t cacheKey(const WallpaperId& wallpaper, const std::vector<PictureKind>& pictures);

// Where each picture's pixels start (32-bit top-down rows of w * 4 bytes, one after the
// other after the header) and the file's whole size; none when the pictures are too many or
// too large to cache.
struct CacheLayout {
    uint64_t headerBytes = 0;
    std::vector<uint64_t> offsets;
    uint64_t totalBytes = 0;
};
std::optional<CacheLayout> cacheLayout(const std::vector<PictureKind>& pictures);

// The header for the layout, headerBytes long.
std::string cacheHeader(uint64_t key, const std::vector<PictureKind>& pictures);

// What a header says, when it is one of ours and its sizes agree with each other.
struct CacheHeader {
    uint64_t key = 0;
    std::vector<PictureKind> pictures;
    CacheLayout layout;
};
std::optional<CacheHeader> parseCacheHeader(std::string_view bytes);

// True only for a file whose header is whole, names this key and these pictures, and whose
// size is the header's. Anything else (damaged, cut, foreign, stale) is made again.
bool cacheMatches(std::string_view headerBytes, uint64_t fileSize, uint64_t key,
                  const std::vector<PictureKind>& pictures);

// True when the header is one of ours made for this wallpaper, whichever pictures it lists.
bool cacheNamesWallpaper(std::string_view headerBytes, const WallpaperId& wallpaper);

// The most a header can be: enough to read before knowing its count.
constexpr size_t maxCacheHeaderBytes = 4096;

} // namespace lock
