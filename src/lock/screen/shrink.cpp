#include "lock/screen/shrink.h"
#include <algorithm>
#include <vector>

namespace lock {

namespace {

// Each result pixel's weights add up to 1 << weightBits along each direction. Twelve bits keep
// a row's sums (8.8 fixed point) times a column weight within 32 bits.
constexpr int weightBits = 12;

// For each result pixel along one direction: the first source pixel under it, how many are
// under it, and their weights (`most` places per result pixel).
struct Taps {
    int most = 0;
    std::vector<int> first, count;
    std::vector<uint16_t> weights;
};

Taps tapsFor(int from, int to) {
    Taps t;
    t.most = from / to + 2;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.weights.assign(size_t(to) * size_t(t.most), 0);
    for (int i = 0; i < to; ++i) {
        // In units of 1/to of a source pixel, result pixel i covers [a, b).
        const int64_t a = int64_t(i) * from, b = a + from;
        const int first = int(a / to), last = int((b - 1) / to);
        uint16_t* w = &t.weights[size_t(i) * size_t(t.most)];
        // Each weight is the step between the rounded shares covered before and after its
        // pixel: they add up to exactly 1 << weightBits, and no pixel loses more than one step.
        const auto share = [&](int64_t upTo) { return uint32_t((uint64_t(upTo - a) << weightBits) / uint64_t(from)); };
        for (int j = first; j <= last; ++j)
            w[j - first] = uint16_t(share(std::min(b, int64_t(j + 1) * to)) - share(std::max(a, int64_t(j) * to)));
        t.first[size_t(i)] = first;
        t.count[size_t(i)] = last - first + 1;
    }
    return t;
}

// One source row brought down along x, in 8.8 fixed point.
template <int bytes> void shrinkRow(const Taps& x, const uint8_t* row, uint16_t* out, int w) {
    for (int i = 0; i < w; ++i) {
        const uint8_t* p = row + size_t(x.first[size_t(i)]) * bytes;
        const uint16_t* weight = &x.weights[size_t(i) * size_t(x.most)];
        uint32_t sum[bytes]{};
        for (int k = 0; k < x.count[size_t(i)]; ++k, p += bytes)
            for (int c = 0; c < bytes; ++c) sum[c] += uint32_t(p[c]) * weight[k];
        for (int c = 0; c < bytes; ++c) out[size_t(i) * bytes + size_t(c)] = uint16_t((sum[c] + 8) >> 4);
    }
}

} // namespace

bool shrinkImage(Size from, Size to, int bytes, const ReadRows& read, uint8_t* out, size_t outStride) {
    if ((bytes != 3 && bytes != 4) || to.w <= 0 || to.h <= 0 || to.w > from.w || to.h > from.h) return false;
    const Taps x = tapsFor(from.w, to.w), y = tapsFor(from.h, to.h);
    const size_t inRow = size_t(from.w) * size_t(bytes), outRow = size_t(to.w) * size_t(bytes);
    constexpr int stripRows = 16; // a few rows at a time: the reads cost per call, not per byte
    std::vector<uint8_t> strip(inRow * stripRows);
    int stripFirst = 0, stripCount = 0;
    // A source row under two result rows is brought down along x once.
    std::vector<uint16_t> row(outRow);
    int rowAt = -1;
    std::vector<uint32_t> sum(outRow);
    for (int i = 0; i < to.h; ++i) {
        std::fill(sum.begin(), sum.end(), 0u);
        const uint16_t* weight = &y.weights[size_t(i) * size_t(y.most)];
        for (int k = 0; k < y.count[size_t(i)]; ++k) {
            const int at = y.first[size_t(i)] + k;
            if (at != rowAt) {
                if (at >= stripFirst + stripCount) {
                    stripFirst = at;
                    stripCount = std::min(stripRows, from.h - at);
                    if (!read(stripFirst, stripCount, strip.data())) return false;
                }
                const uint8_t* source = strip.data() + size_t(at - stripFirst) * inRow;
                if (bytes == 3)
                    shrinkRow<3>(x, source, row.data(), to.w);
                else
                    shrinkRow<4>(x, source, row.data(), to.w);
                rowAt = at;
            }
            for (size_t c = 0; c < outRow; ++c) sum[c] += uint32_t(row[c]) * weight[k];
        }
        uint8_t* o = out + size_t(i) * outStride;
        for (size_t c = 0; c < outRow; ++c) o[c] = uint8_t((sum[c] + (1u << (weightBits + 7))) >> (weightBits + 8));
    }
    return true;
}

} // namespace lock
