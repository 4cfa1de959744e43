#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "lock/screen/cachefile.h"

namespace {

using lock::PictureKind;
using lock::Shade;

const lock::WallpaperId wall{L"C:\\Users\\ann\\Pictures\\lake.jpg", 2400000, 133000000000000000ull};
const std::vector<PictureKind> twoScreens = {
    {1920, 1080, Shade::clock}, {1920, 1080, Shade::prompt}, {1280, 1024, Shade::none}};

TEST(PictureCache, OnePicturePerViewAndSize) {
    EXPECT_EQ(lock::picturesFor({{1920, 1080, true}, {1280, 1024, false}}), twoScreens);
    // Two other monitors of one size share a picture; a window without area needs none.
    EXPECT_EQ(lock::picturesFor({{800, 600, false}, {1920, 1080, true}, {800, 600, false}, {0, 0, false}}),
              (std::vector<PictureKind>{
                  {800, 600, Shade::none}, {1920, 1080, Shade::clock}, {1920, 1080, Shade::prompt}}));
}

TEST(PictureCache, KeyChangesWithTheFileAndTheMonitors) {
    const uint64_t key = lock::cacheKey(wall, twoScreens);
    EXPECT_EQ(key, lock::cacheKey(wall, twoScreens));
    auto other = wall;
    other.writeTime += 1; // the same file written again
    EXPECT_NE(key, lock::cacheKey(other, twoScreens));
    other = wall;
    other.size += 1;
    EXPECT_NE(key, lock::cacheKey(other, twoScreens));
    other = wall;
    other.path = L"C:\\Users\\ann\\Pictures\\lake2.jpg";
    EXPECT_NE(key, lock::cacheKey(other, twoScreens));
    EXPECT_NE(key, lock::cacheKey(wall, {twoScreens[0], twoScreens[1], {1024, 768, Shade::none}}));
}

TEST(PictureCache, HeaderRoundTripsAndGivesTheLayout) {
    const std::string header = lock::cacheHeader(42, twoScreens);
    const auto layout = lock::cacheLayout(twoScreens);
    ASSERT_TRUE(layout);
    ASSERT_EQ(header.size(), layout->headerBytes);
    EXPECT_EQ(layout->headerBytes % 64, 0u);
    const uint64_t big = 1920ull * 1080 * 4;
    EXPECT_EQ(layout->offsets, (std::vector<uint64_t>{layout->headerBytes, layout->headerBytes + big,
                                                      layout->headerBytes + 2 * big}));
    EXPECT_EQ(layout->totalBytes, layout->headerBytes + 2 * big + 1280ull * 1024 * 4);
    const auto parsed = lock::parseCacheHeader(header);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, 42u);
    EXPECT_EQ(parsed->pictures, twoScreens);
    EXPECT_EQ(parsed->layout.offsets, layout->offsets);
    EXPECT_TRUE(lock::cacheMatches(header, layout->totalBytes, 42, twoScreens));
}

TEST(PictureCache, AnythingButAWholeMatchingFileIsMadeAgain) {
    const std::string good = lock::cacheHeader(42, twoScreens);
    const uint64_t size = lock::cacheLayout(twoScreens)->totalBytes;
    auto changed = [&](size_t at, char to) {
        std::string s = good;
        s[at] = to;
        return s;
    };
    const struct {
        const char* what;
        std::string header;
        uint64_t fileSize;
        uint64_t key;
        std::vector<PictureKind> pictures;
    } cases[] = {
        {"cut file", good, size - 1, 42, twoScreens},
        {"longer file", good, size + 4096, 42, twoScreens},
        {"stale key", good, size, 43, twoScreens},
        {"other monitors", good, size, 42, {twoScreens[0], twoScreens[1]}},
        {"foreign magic", changed(0, 'X'), size, 42, twoScreens},
        {"other version", changed(8, 9), size, 42, twoScreens},
        {"no pictures", changed(12, 0), size, 42, twoScreens},
        {"huge count", changed(15, 1), size, 42, twoScreens},
        {"width changed", changed(32, 0x7F), size, 42, twoScreens},
        {"zero height", [&] { std::string s = changed(36, 0); s[37] = 0; return s; }(), size, 42, twoScreens},
        {"unknown shade", changed(40, 7), size, 42, twoScreens},
        {"total disagrees", changed(24, 1), size, 42, twoScreens},
        {"offset moved", changed(48, 4), size, 42, twoScreens},
        {"header cut", good.substr(0, 40), size, 42, twoScreens},
        {"empty file", std::string(), 0, 42, twoScreens},
        {"zero-filled (never sealed)", std::string(good.size(), '\0'), size, 42, twoScreens},
    };
    for (const auto& c : cases) EXPECT_FALSE(lock::cacheMatches(c.header, c.fileSize, c.key, c.pictures)) << c.what;
}

TEST(PictureCache, AHeaderNamesItsWallpaperWhateverTheMonitors) {
    // Told before the monitors are read: the decoder is started at once for any other file.
    const std::vector<PictureKind> oneScreen = {twoScreens[0], twoScreens[1]};
    EXPECT_TRUE(lock::cacheNamesWallpaper(lock::cacheHeader(lock::cacheKey(wall, twoScreens), twoScreens), wall));
    EXPECT_TRUE(lock::cacheNamesWallpaper(lock::cacheHeader(lock::cacheKey(wall, oneScreen), oneScreen), wall));
    auto rewritten = wall;
    rewritten.writeTime += 1;
    EXPECT_FALSE(lock::cacheNamesWallpaper(lock::cacheHeader(lock::cacheKey(rewritten, twoScreens), twoScreens), wall));
    // A key made for other pictures than the header lists names nothing.
    EXPECT_FALSE(lock::cacheNamesWallpaper(lock::cacheHeader(lock::cacheKey(wall, oneScreen), twoScreens), wall));
    EXPECT_FALSE(lock::cacheNamesWallpaper(std::string(64, '\0'), wall));
    EXPECT_FALSE(lock::cacheNamesWallpaper(std::string(), wall));
}

TEST(PictureCache, SetsTooLargeToCacheHaveNoLayout) {
    EXPECT_FALSE(lock::cacheLayout({}));
    EXPECT_FALSE(lock::cacheLayout({{16385, 100, Shade::none}}));
    EXPECT_FALSE(lock::cacheLayout({{0, 100, Shade::none}}));
    EXPECT_FALSE(lock::cacheLayout(std::vector<PictureKind>(17, {10, 10, Shade::none})));
    // Eight 8K pictures fit; a ninth passes the limit of a gigabyte.
    const PictureKind k8{7680, 4320, Shade::none};
    EXPECT_TRUE(lock::cacheLayout(std::vector<PictureKind>(8, k8)));
    EXPECT_FALSE(lock::cacheLayout(std::vector<PictureKind>(9, k8)));
    EXPECT_TRUE(lock::cacheHeader(1, {}).empty());
}

} // namespace
