#include "lock/screen/layout.h"
#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <utility>

namespace lock {

double scaleOf(int height) {
    return height / 1080.0;
}

int scaled(double s, int k) {
    return static_cast<int>(k * s);
}

Crop coverCrop(int iw, int ih, int w, int h) {
    // A window without area has nothing to cover; this also keeps the divisions safe.
    if (w <= 0 || h <= 0) return {0, 0, iw, ih};
    // 64-bit: a large wallpaper times a wide window overflows 32 bits.
    const int64_t byWidth = int64_t{ih} * w, byHeight = int64_t{iw} * h;
    if (byWidth < byHeight) {
        const int sw = static_cast<int>(byWidth / h);
        return {(iw - sw) / 2, 0, sw, ih};
    }
    const int sh = static_cast<int>(byHeight / w);
    return {0, (ih - sh) / 2, iw, sh};
}

Size decodeSize(int iw, int ih, const std::vector<Size>& windows) {
    if (iw <= 0 || ih <= 0) return {iw, ih};
    // The largest scale any window covers itself with, as the fraction num / den.
    int64_t num = 0, den = 1;
    for (const Size& w : windows) {
        for (const auto& [n, d] : {std::pair<int64_t, int64_t>{w.w, iw}, {w.h, ih}}) {
            if (n * den > num * d) num = n, den = d;
        }
    }
    if (num == 0 || num >= den) return {iw, ih}; // no window, or one that needs every pixel
    const auto scale = [&](int v) {
        return static_cast<int>(std::max<int64_t>(1, (v * num + den - 1) / den));
    };
    return {scale(iw), scale(ih)};
}

DecodePath decodePath(Size full, Size need, std::optional<Size> reduced) {
    const bool useReduced = reduced && need != full && reduced->w >= need.w && reduced->h >= need.h &&
                            reduced->w < full.w && reduced->h < full.h;
    const Size decoded = useReduced ? *reduced : full;
    return {decoded, useReduced, decoded.w > need.w && decoded.h > need.h};
}

namespace {
// Between the date's (24 and 26) and the message line's (18), in both looks and views.
constexpr int messageFont = 21, messagePitch = 30;
} // namespace

PromptLayout promptLayout(int W, int H, bool lockMessage) {
    const double s = scaleOf(H);
    const auto T = [s](int k) { return scaled(s, k); };
    PromptLayout p{};
    p.cx = W / 2;
    p.cy = H / 2 - T(60);
    p.r = T(96);
    const int a = p.cy + p.r; // the avatar's bottom
    p.avatar = {p.cx - p.r, p.cy - p.r, p.cx + p.r, p.cy + p.r};
    p.name = {0, a + T(20), W, a + T(80)};
    const int bw = T(320), bx = p.cx - bw / 2, bt = a + T(110), bh = T(44), bb = bt + bh;
    p.box = {bx, bt, bw, bh};
    const int u = static_cast<int>(s + s);
    p.underline = {bx, bb - u, bw, u};
    p.boxText = {bx + T(14), bt, bx + bw, bb};
    p.message = {0, bb + T(16), W, bb + T(56)};
    p.initialFont = T(84);
    p.glyphFont = p.r;
    p.nameFont = T(36);
    p.boxFont = T(18);
    if (lockMessage) {
        const int pitch = T(messagePitch), bottom = p.avatar.top - T(28);
        p.lockMessage = {0, bottom - 2 * pitch, W, bottom};
        p.lockMessageFont = T(messageFont);
        p.lockMessageLine = pitch;
    }
    return p;
}

ClockLayout clockLayout(int W, int H, bool windowsLook, bool lockMessage) {
    const double s = scaleOf(H);
    const auto T = [s](int k) { return scaled(s, k); };
    ClockLayout c{};
    if (windowsLook) {
        c.time = {0, T(150), W, T(310)};
        c.date = {0, T(310), W, T(360)};
        c.timeFont = T(128);
        c.dateFont = T(26);
    } else {
        c.title = {0, T(110), W, T(150)};
        c.time = {0, T(150), W, T(300)};
        c.date = {0, T(300), W, T(345)};
        c.titleFont = T(22);
        c.timeFont = T(120);
        c.dateFont = T(24);
    }
    // Nothing lies below the date: the clock and the date need not move.
    if (lockMessage) {
        const int pitch = T(messagePitch), top = c.date.bottom + T(12);
        c.lockMessage = {c.date.left, top, c.date.right, top + 2 * pitch};
        c.lockMessageFont = T(messageFont);
        c.lockMessageLine = pitch;
    }
    return c;
}

std::vector<Rect> lockMessageLines(const Rect& box, int pitch, int count, bool fromBottom) {
    std::vector<Rect> lines;
    const int top = fromBottom ? box.bottom - count * pitch : box.top;
    for (int i = 0; i < count; ++i) lines.push_back({box.left, top + i * pitch, box.right, top + (i + 1) * pitch});
    return lines;
}

ButtonLayout keyboardButton(int W, int H, bool windowsLook) {
    const double s = scaleOf(H);
    const auto T = [s](int k) { return scaled(s, k); };
    const int size = T(windowsLook ? 48 : 64), margin = T(windowsLook ? 24 : 40);
    const int right = W - margin, bottom = H - margin;
    return {{right - size, bottom - size, right, bottom}, size / 2};
}

bool contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

namespace {
Rect spanning(int windowW, std::initializer_list<Rect> parts) {
    Rect band{0, 0, windowW, 0};
    bool first = true;
    for (const Rect& r : parts) {
        if (r.bottom <= r.top) continue; // absent, such as the title in the Windows look
        band.top = first ? r.top : std::min(band.top, r.top);
        band.bottom = first ? r.bottom : std::max(band.bottom, r.bottom);
        first = false;
    }
    return band;
}
Rect rectOf(const Area& a) {
    return {a.x, a.y, a.x + a.w, a.y + a.h};
}
} // namespace

Rect textBand(int windowW, const PromptLayout& l) {
    return spanning(windowW,
                    {l.lockMessage, l.avatar, l.name, rectOf(l.box), rectOf(l.underline), l.boxText, l.message});
}

Rect textBand(int windowW, const ClockLayout& l) {
    return spanning(windowW, {l.title, l.time, l.date, l.lockMessage});
}

bool setComplete(const std::vector<MonitorWindow>& monitors) {
    if (monitors.empty()) return false;
    bool primaryMonitor = false, primaryWindow = false;
    for (const MonitorWindow& m : monitors) {
        if (!m.made) return false;
        primaryMonitor = primaryMonitor || m.primary;
        primaryWindow = primaryWindow || (m.primary && m.made);
    }
    // A system that names no primary monitor leaves the lead to the first window.
    return primaryWindow || !primaryMonitor;
}

} // namespace lock
