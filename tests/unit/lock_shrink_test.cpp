#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <vector>
#include "lock/screen/shrink.h"

namespace {

using lock::Size;

// An image in memory, read back by the rows asked for, as the decoder would give them.
struct Image {
    Size size;
    int bytes;
    std::vector<uint8_t> px;
    std::vector<int> firstRowsRead;
    lock::ReadRows reader() {
        return [this](int first, int count, uint8_t* into) {
            if (first < 0 || count <= 0 || first + count > size.h) return false;
            firstRowsRead.push_back(first);
            const size_t row = size_t(size.w) * size_t(bytes);
            std::copy_n(px.begin() + std::ptrdiff_t(size_t(first) * row), size_t(count) * row, into);
            return true;
        };
    }
};

template <class At> Image image(Size s, int bytes, At at) {
    Image m{s, bytes, std::vector<uint8_t>(size_t(s.w) * size_t(s.h) * size_t(bytes)), {}};
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < bytes; ++c) m.px[(size_t(y) * size_t(s.w) + size_t(x)) * size_t(bytes) + size_t(c)] = at(x, y, c);
    return m;
}

// The mean of the source under each result pixel, each source pixel weighted by how much of it
// lies under it, computed directly in floating point.
double areaMean(const Image& m, Size to, int x, int y, int c) {
    const double sx = double(m.size.w) / to.w, sy = double(m.size.h) / to.h;
    double sum = 0;
    for (int j = int(y * sy); j < m.size.h && j < (y + 1) * sy; ++j)
        for (int i = int(x * sx); i < m.size.w && i < (x + 1) * sx; ++i) {
            const double wx = std::min(i + 1.0, (x + 1) * sx) - std::max(double(i), x * sx);
            const double wy = std::min(j + 1.0, (y + 1) * sy) - std::max(double(j), y * sy);
            sum += wx * wy * m.px[(size_t(j) * size_t(m.size.w) + size_t(i)) * size_t(m.bytes) + size_t(c)];
        }
    return sum / (sx * sy);
}

std::vector<uint8_t> shrunk(Image& m, Size to, size_t padding = 0) {
    const size_t stride = size_t(to.w) * size_t(m.bytes) + padding;
    std::vector<uint8_t> out(stride * size_t(to.h), 0xEE);
    EXPECT_TRUE(lock::shrinkImage(m.size, to, m.bytes, m.reader(), out.data(), stride));
    return out;
}

TEST(Shrink, EveryPixelIsTheAreaMeanOfTheSourceUnderIt) {
    // Detail everywhere, so that a weight on the wrong pixel shows.
    const auto detail = [](int x, int y, int c) { return uint8_t((x * 37 + y * 91 + c * 53 + x * y) & 0xFF); };
    const struct {
        Size from, to;
        int bytes;
    } cases[] = {
        {{3840, 2160}, {1920, 1080}, 3}, // a 4K photo on a full-HD screen: exactly half
        {{400, 300}, {192, 144}, 3},     // a camera's shape after the decoder's own halving
        {{301, 157}, {100, 52}, 4},      // ratios that leave a part of a pixel at each edge
        {{64, 48}, {64, 20}, 4},         // down one way only
        {{10, 1}, {3, 1}, 3},            // a single row
        {{9000, 2}, {7, 1}, 3},          // source pixels worth less than one step of weight
    };
    for (const auto& c : cases) {
        Image m = image(c.from, c.bytes, detail);
        const std::vector<uint8_t> out = shrunk(m, c.to);
        int worst = 0;
        for (int y = 0; y < c.to.h; ++y)
            for (int x = 0; x < c.to.w; ++x)
                for (int ch = 0; ch < c.bytes; ++ch) {
                    const int got = out[(size_t(y) * size_t(c.to.w) + size_t(x)) * size_t(c.bytes) + size_t(ch)];
                    worst = std::max(worst, int(std::lround(std::abs(got - areaMean(m, c.to, x, y, ch)) * 100)));
                }
        EXPECT_LE(worst, 100) << c.from.w << "x" << c.from.h << " to " << c.to.w << "x" << c.to.h
                              << ": off by " << worst / 100.0 << " at worst";
    }
}

TEST(Shrink, AFlatColourStaysExactlyThatColour) {
    for (const Size to : {Size{1920, 1080}, Size{1000, 777}, Size{1, 1}}) {
        Image m = image({3840, 2160}, 4, [](int, int, int c) { return uint8_t(c == 3 ? 255 : 17 + 80 * c); });
        const std::vector<uint8_t> out = shrunk(m, to);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 4 == 3 ? 255 : 17 + 80 * (i % 4)) << i;
    }
}

TEST(Shrink, ReadsEachRowOnceInOrderAndKeepsToItsRows) {
    Image m = image({300, 200}, 3, [](int x, int y, int) { return uint8_t(x + y); });
    const std::vector<uint8_t> out = shrunk(m, {90, 70}, 5); // rows with padding after them
    for (size_t i = 1; i < m.firstRowsRead.size(); ++i) EXPECT_GT(m.firstRowsRead[i], m.firstRowsRead[i - 1]);
    for (int y = 0; y < 70; ++y)
        for (size_t p = 0; p < 5; ++p) EXPECT_EQ(out[size_t(y) * 275 + 270 + p], 0xEE) << "padding of row " << y;
}

TEST(Shrink, RefusesWhatItCannotDo) {
    Image m = image({40, 30}, 3, [](int, int, int) { return uint8_t(0); });
    std::vector<uint8_t> out(size_t(80) * 60 * 4);
    EXPECT_FALSE(lock::shrinkImage(m.size, {41, 30}, 3, m.reader(), out.data(), 41 * 3)) << "wider";
    EXPECT_FALSE(lock::shrinkImage(m.size, {40, 31}, 3, m.reader(), out.data(), 40 * 3)) << "taller";
    EXPECT_FALSE(lock::shrinkImage(m.size, {0, 10}, 3, m.reader(), out.data(), 0)) << "empty";
    EXPECT_FALSE(lock::shrinkImage(m.size, {20, 15}, 2, m.reader(), out.data(), 40)) << "2 bytes a pixel";
    const lock::ReadRows failing = [](int first, int, uint8_t*) { return first < 16; };
    EXPECT_FALSE(lock::shrinkImage(m.size, {20, 15}, 3, failing, out.data(), 60)) << "a read failed";
}

} // namespace
