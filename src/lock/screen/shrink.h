// The wallpaper brought down to a smaller size by area averaging: each pixel of the result is
// the mean of the source pixels under it, each weighted by how much of it lies under it (the
// filter of the Imaging Component's Fant mode). The source is read a few rows at a time and
// never copied whole. No windows.h here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include "lock/screen/layout.h"

namespace lock {

// Reads `count` rows from row `first` into `into`, rows of from.w * bytes bytes one after
// the other; false when they cannot be read.
using ReadRows = std::function<bool(int first, int count, uint8_t* into)>;

// Writes the image of size `from` brought down to `to` into `out` (rows of to.w * bytes bytes,
// `outStride` apart). A pixel is 3 or 4 channels of 8 bits, each averaged alone (premultiplied
// alpha averages like a colour). False when `to` is empty or larger than `from` either way,
// or when a read failed.
bool shrinkImage(Size from, Size to, int bytes, const ReadRows& read, uint8_t* out, size_t outStride);

} // namespace lock
