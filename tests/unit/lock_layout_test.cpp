#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>
#include "lock/screen/layout.h"

namespace lock {
// Readable failures instead of byte dumps.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
void PrintTo(const Area& a, std::ostream* os) {
    *os << "{" << a.x << ", " << a.y << ", " << a.w << ", " << a.h << "}";
}
void PrintTo(const Crop& c, std::ostream* os) {
    *os << "{" << c.sx << ", " << c.sy << ", " << c.sw << ", " << c.sh << "}";
}
} // namespace lock

namespace {

using lock::Area;
using lock::Crop;
using lock::Rect;

TEST(CoverCrop, WorkedExamples) {
    struct Case {
        int iw, ih, w, h;
        Crop crop;
    } cases[] = {
        {3840, 2160, 1920, 1200, {192, 0, 3456, 2160}}, // wider than the window
        {1080, 1920, 1920, 1080, {0, 656, 1080, 607}},  // taller; 607.5 and 656.5 truncate
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},   // same shape: whole image, no offset
        {1024, 768, 1920, 1080, {0, 96, 1024, 576}},
        {5120, 1440, 1920, 1080, {1280, 0, 2560, 1440}},
        {3840, 2160, 3840, 2160, {0, 0, 3840, 2160}},
        {960, 540, 1920, 1080, {0, 0, 960, 540}}, // same shape, smaller: scaled up whole
        // 600000 x 4320 is past 32 bits: a 32-bit product would pick the wrong case.
        {600000, 4000, 7680, 4320, {296444, 0, 7111, 4000}},
        {4000, 600000, 4320, 7680, {0, 296444, 4000, 7111}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lock::coverCrop(c.iw, c.ih, c.w, c.h), c.crop)
            << c.iw << "x" << c.ih << " on " << c.w << "x" << c.h;
    }
}

TEST(CoverCrop, WindowWithoutAreaTakesTheWholeImage) {
    EXPECT_EQ(lock::coverCrop(1920, 1080, 0, 0), (Crop{0, 0, 1920, 1080}));
    EXPECT_EQ(lock::coverCrop(1920, 1080, 1920, 0), (Crop{0, 0, 1920, 1080}));
}

TEST(DecodeSize, LargestCoverOfAnyWindowAndNeverLarger) {
    using lock::Size;
    struct Case {
        int iw, ih;
        std::vector<Size> windows;
        Size decoded;
    } cases[] = {
        {3840, 2160, {{1920, 1080}}, {1920, 1080}},
        {3840, 2160, {{1920, 1200}}, {2134, 1200}}, // 2133.3 rounds up: never short of a row
        {3840, 2160, {{1920, 1080}, {2560, 1440}, {1280, 1024}}, {2560, 1440}},
        {3840, 2160, {{1080, 1920}}, {3414, 1920}}, // a portrait monitor needs the height
        {1920, 1080, {{3840, 2160}}, {1920, 1080}}, // smaller than the screen: as it is
        {3840, 2160, {{3840, 2160}}, {3840, 2160}},
        {7680, 4320, {{1, 1}}, {2, 1}},
        {3840, 2160, {}, {3840, 2160}},
    };
    for (const Case& c : cases) {
        const Size d = lock::decodeSize(c.iw, c.ih, c.windows);
        EXPECT_EQ(d, c.decoded) << c.iw << "x" << c.ih << " to " << d.w << "x" << d.h;
        // What matters: each window's crop of the decoded image still covers it pixel for pixel.
        for (const Size& w : c.windows) {
            const Crop crop = lock::coverCrop(d.w, d.h, w.w, w.h);
            if (d.w < c.iw) {
                EXPECT_GE(crop.sw, w.w) << w.w << "x" << w.h;
                EXPECT_GE(crop.sh, w.h) << w.w << "x" << w.h;
            }
        }
    }
}

// Which way a wallpaper is decoded, apart from the decoder: the decoder's own reduced size
// only when it still covers what the windows need, a scale only when larger than that.
TEST(DecodePath, ReducedOnlyWhenItCoversTheNeedScaledOnlyWhenLarger) {
    using lock::DecodePath, lock::Size;
    const struct {
        Size full, need;
        std::optional<Size> reduced; // what the decoder offers
        DecodePath path;
    } cases[] = {
        // A 4K JPEG on a 1080p screen: decoded at 1/2, exactly the need.
        {{3840, 2160}, {1920, 1080}, Size{1920, 1080}, {{1920, 1080}, true, false}},
        // 1/2 is short of a 1200-row screen by rounding: the full image, scaled.
        {{3840, 2160}, {2134, 1200}, Size{1920, 1080}, {{3840, 2160}, false, true}},
        // 1/4 still covers: decoded at it, then scaled the rest of the way.
        {{7680, 4320}, {1280, 720}, Size{1920, 1080}, {{1920, 1080}, true, true}},
        // No reduced decoding (PNG, BMP, this codec): the full image, scaled.
        {{3000, 3000}, {1920, 1920}, std::nullopt, {{3000, 3000}, false, true}},
        // The decoder's answer is the full size: nothing is reduced.
        {{3000, 3000}, {1920, 1920}, Size{3000, 3000}, {{3000, 3000}, false, true}},
        // Short in one direction only.
        {{4000, 3000}, {2000, 1500}, Size{2000, 1499}, {{4000, 3000}, false, true}},
        // Needed whole: neither.
        {{1920, 1080}, {1920, 1080}, Size{960, 540}, {{1920, 1080}, false, false}},
        {{1920, 1080}, {1920, 1080}, std::nullopt, {{1920, 1080}, false, false}},
    };
    for (const auto& c : cases) {
        const DecodePath p = lock::decodePath(c.full, c.need, c.reduced);
        EXPECT_EQ(p, c.path) << c.full.w << "x" << c.full.h << " to " << c.need.w << "x" << c.need.h << ": "
                             << p.decoded.w << "x" << p.decoded.h << " reduced " << p.reduced << " scaled "
                             << p.scaled;
    }
}

TEST(Scale, TruncatesTowardZero) {
    struct Case {
        int h, k, length;
    } cases[] = {
        {1080, 96, 96},   {1440, 60, 80},   {1440, 22, 29}, // 29.33
        {1440, 150, 200}, {1440, 310, 413},                 // 413.33
        {720, 1, 0},      {768, 44, 31},    {2160, 18, 36}, // 31.29
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lock::scaled(lock::scaleOf(c.h), c.k), c.length) << "H=" << c.h << " k=" << c.k;
    }
}

TEST(PromptLayout, WorkedTables) {
    struct Case {
        int w, h;
        int cx, cy, r;
        Rect avatar, name;
        Area box, underline;
        Rect boxText, message;
        int initialFont, glyphFont, nameFont, boxFont;
    } cases[] = {
        {1920,
         1080,
         960,
         480,
         96,
         {864, 384, 1056, 576},
         {0, 596, 1920, 656},
         {800, 686, 320, 44},
         {800, 728, 320, 2},
         {814, 686, 1120, 730},
         {0, 746, 1920, 786},
         84,
         96,
         36,
         18},
        {2560,
         1440,
         1280,
         640,
         128,
         {1152, 512, 1408, 768},
         {0, 794, 2560, 874},
         {1067, 914, 426, 58},
         {1067, 970, 426, 2},
         {1085, 914, 1493, 972},
         {0, 993, 2560, 1046},
         112,
         128,
         48,
         24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const lock::PromptLayout p = lock::promptLayout(c.w, c.h);
        EXPECT_EQ(p.cx, c.cx);
        EXPECT_EQ(p.cy, c.cy);
        EXPECT_EQ(p.r, c.r);
        EXPECT_EQ(p.avatar, c.avatar);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.box, c.box);
        EXPECT_EQ(p.underline, c.underline);
        EXPECT_EQ(p.boxText, c.boxText);
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.initialFont, c.initialFont);
        EXPECT_EQ(p.glyphFont, c.glyphFont);
        EXPECT_EQ(p.nameFont, c.nameFont);
        EXPECT_EQ(p.boxFont, c.boxFont);
    }
}

TEST(PromptLayout, OddWidthAndHeightHalveByTruncation) {
    const lock::PromptLayout p = lock::promptLayout(1281, 1025); // s = 0.949...
    EXPECT_EQ(p.cx, 640);
    EXPECT_EQ(p.cy, 512 - 56);
    EXPECT_EQ(p.box.w, 303);
    EXPECT_EQ(p.box.x, 640 - 151);
}

TEST(PromptLayout, UnderlineHeightAroundHalfTheDesignHeight) {
    struct Case {
        int h, u;
    } cases[] = {{539, 0}, {540, 1}, {541, 1}, {1079, 1}, {1080, 2}, {1620, 3}, {2160, 4}};
    for (const Case& c : cases) {
        const lock::PromptLayout p = lock::promptLayout(1920, c.h);
        EXPECT_EQ(p.underline.h, c.u) << "H=" << c.h;
        // The strip always sits on the box's bottom edge.
        EXPECT_EQ(p.underline.y + p.underline.h, p.box.y + p.box.h) << "H=" << c.h;
    }
}

TEST(ClockLayout, WorkedTables) {
    struct Case {
        int w, h;
        bool windowsLook;
        Rect title, time, date;
        int titleFont, timeFont, dateFont;
    } cases[] = {
        {1920, 1080, false, {0, 110, 1920, 150}, {0, 150, 1920, 300}, {0, 300, 1920, 345}, 22, 120, 24},
        {2560, 1440, false, {0, 146, 2560, 200}, {0, 200, 2560, 400}, {0, 400, 2560, 460}, 29, 160, 32},
        {1920, 1080, true, {}, {0, 150, 1920, 310}, {0, 310, 1920, 360}, 0, 128, 26},
        {2560, 1440, true, {}, {0, 200, 2560, 413}, {0, 413, 2560, 480}, 0, 170, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << (c.windowsLook ? " Windows look" : " own look"));
        const lock::ClockLayout l = lock::clockLayout(c.w, c.h, c.windowsLook);
        EXPECT_EQ(l.title, c.title);
        EXPECT_EQ(l.time, c.time);
        EXPECT_EQ(l.date, c.date);
        EXPECT_EQ(l.titleFont, c.titleFont);
        EXPECT_EQ(l.timeFont, c.timeFont);
        EXPECT_EQ(l.dateFont, c.dateFont);
    }
}

} // namespace

TEST(TextBand, HoldsEveryPartOfEitherViewAcrossTheWidth) {
    auto inside = [](const lock::Rect& r, const lock::Rect& band) {
        return r.bottom <= r.top ||
               (r.top >= band.top && r.bottom <= band.bottom && r.left >= band.left && r.right <= band.right);
    };
    for (auto [w, h] : {std::pair{1920, 1080}, {2560, 1440}, {1024, 768}, {800, 500}}) {
        for (bool windowsLook : {false, true}) {
            const lock::ClockLayout c = lock::clockLayout(w, h, windowsLook);
            const lock::Rect band = lock::textBand(w, c);
            EXPECT_EQ(band.left, 0);
            EXPECT_EQ(band.right, w);
            EXPECT_GT(band.bottom, band.top);
            for (const lock::Rect& r : {c.title, c.time, c.date})
                EXPECT_TRUE(inside(r, band)) << w << "x" << h;
            if (windowsLook) {
                EXPECT_EQ(band.top, c.time.top) << "the absent title does not widen the band";
            }
        }
        const lock::PromptLayout p = lock::promptLayout(w, h);
        const lock::Rect band = lock::textBand(w, p);
        const lock::Rect box{p.box.x, p.box.y, p.box.x + p.box.w, p.box.y + p.box.h};
        const lock::Rect underline{p.underline.x, p.underline.y, p.underline.x + p.underline.w,
                                   p.underline.y + p.underline.h};
        for (const lock::Rect& r : {p.avatar, p.name, box, underline, p.boxText, p.message})
            EXPECT_TRUE(inside(r, band)) << w << "x" << h;
        EXPECT_LT(band.bottom - band.top, h) << "the band is a strip, not the window";
    }
}

// The On-Screen Keyboard's button: in the lower right corner, inside the window, clear of every
// part of the prompt (all within its text band), in both looks.
TEST(KeyboardButton, LowerRightCornerClearOfThePrompt) {
    struct Case {
        int w, h;
        bool windowsLook;
        lock::Rect box;
        int glyphFont;
    } cases[] = {
        {1920, 1080, false, {1816, 976, 1880, 1040}, 32},
        {1920, 1080, true, {1848, 1008, 1896, 1056}, 24},
        {3840, 2160, false, {3632, 1952, 3760, 2080}, 64},
        {3840, 2160, true, {3696, 2016, 3792, 2112}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.windowsLook ? " Windows look" : " own look"));
        const lock::ButtonLayout b = lock::keyboardButton(c.w, c.h, c.windowsLook);
        EXPECT_EQ(b.box, c.box);
        EXPECT_EQ(b.glyphFont, c.glyphFont);
    }
    const auto apart = [](const lock::Rect& a, const lock::Rect& b) {
        return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    };
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}, {1366, 768}, {1024, 768}, {800, 600}, {1080, 1920}}) {
        for (bool windowsLook : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << (windowsLook ? " Windows look" : " own look"));
            const lock::Rect b = lock::keyboardButton(w, h, windowsLook).box;
            EXPECT_GT(b.width(), 0);
            EXPECT_EQ(b.width(), b.height());
            EXPECT_TRUE(b.left >= w / 2 && b.top >= h / 2 && b.right < w && b.bottom < h) << "not in the corner";
            EXPECT_TRUE(apart(b, lock::textBand(w, lock::promptLayout(w, h))));
            EXPECT_TRUE(lock::contains(b, b.left, b.top));
            EXPECT_FALSE(lock::contains(b, b.right, b.top)) << "the right edge is outside";
            EXPECT_FALSE(lock::contains(b, b.left, b.bottom)) << "the bottom edge is outside";
        }
    }
}

namespace {

TEST(WindowSet, ReplacesTheOldOnlyWithAWindowOnEveryMonitor) {
    using M = lock::MonitorWindow;
    struct Case {
        std::vector<M> monitors;
        bool complete;
    } cases[] = {
        {{{true, true}, {false, true}}, true},
        {{{true, true}}, true},
        {{{true, false}, {false, true}}, false}, // the primary's window is missing
        {{{true, true}, {false, false}}, false}, // a monitor would be left open
        {{}, false},
        {{{false, true}, {false, true}}, true}, // no monitor named primary: the first leads
    };
    for (const Case& c : cases) EXPECT_EQ(lock::setComplete(c.monitors), c.complete) << c.monitors.size();
}

} // namespace

namespace {

lock::Rect rectOf(const lock::Area& a) {
    return {a.x, a.y, a.x + a.w, a.y + a.h};
}
bool apart(const lock::Rect& a, const lock::Rect& b) {
    return a.bottom <= a.top || b.bottom <= b.top || a.right <= b.left || b.right <= a.left ||
           a.bottom <= b.top || b.bottom <= a.top;
}

// The owner's message: worked numbers at the three screens the lock is checked on, its box on
// the screen and clear of every other part, and every other part where it is without one.
TEST(LockMessageLayout, ItsOwnRoomAndNothingElseMoves) {
    const struct {
        int w, h;
        lock::Rect clockOwn, clockWindows, prompt;
        int font, pitch;
    } worked[] = {
        {1024, 768, {0, 253, 1024, 295}, {0, 264, 1024, 306}, {0, 213, 1024, 255}, 14, 21},
        {1920, 1080, {0, 357, 1920, 417}, {0, 372, 1920, 432}, {0, 296, 1920, 356}, 21, 30},
        {3840, 2160, {0, 714, 3840, 834}, {0, 744, 3840, 864}, {0, 592, 3840, 712}, 42, 60},
    };
    for (const auto& c : worked) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(lock::clockLayout(c.w, c.h, false, true).lockMessage, c.clockOwn);
        EXPECT_EQ(lock::clockLayout(c.w, c.h, true, true).lockMessage, c.clockWindows);
        EXPECT_EQ(lock::promptLayout(c.w, c.h, true).lockMessage, c.prompt);
        EXPECT_EQ(lock::promptLayout(c.w, c.h, true).lockMessageFont, c.font);
        EXPECT_EQ(lock::clockLayout(c.w, c.h, true, true).lockMessageLine, c.pitch);
    }
    for (auto [w, h] : {std::pair{1024, 768}, {1920, 1080}, {3840, 2160}, {1366, 768}, {1280, 1024}, {800, 600},
                        {1080, 1920}, {3440, 1440}}) {
        for (bool windowsLook : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << (windowsLook ? " Windows look" : " own look"));
            const auto onScreen = [&](const lock::Rect& r) {
                return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.bottom > r.top;
            };
            const lock::ClockLayout c0 = lock::clockLayout(w, h, windowsLook), c = lock::clockLayout(w, h, windowsLook, true);
            EXPECT_EQ(c0.lockMessage, lock::Rect{});
            EXPECT_EQ(c.title, c0.title);
            EXPECT_EQ(c.time, c0.time);
            EXPECT_EQ(c.date, c0.date);
            EXPECT_TRUE(onScreen(c.lockMessage));
            EXPECT_EQ(c.lockMessage.left, c.date.left) << "the date's width";
            EXPECT_EQ(c.lockMessage.right, c.date.right);
            EXPECT_EQ(c.lockMessage.height(), 2 * c.lockMessageLine);
            EXPECT_GT(c.lockMessage.top, c.date.top) << "under the date";
            for (const lock::Rect& r : {c.title, c.time, c.date}) EXPECT_TRUE(apart(c.lockMessage, r));
            EXPECT_LT(c.lockMessageFont, c.dateFont);

            const lock::PromptLayout p0 = lock::promptLayout(w, h), p = lock::promptLayout(w, h, true);
            EXPECT_EQ(p0.lockMessage, lock::Rect{});
            for (auto [a, b] : {std::pair{p.avatar, p0.avatar}, {p.name, p0.name}, {p.boxText, p0.boxText},
                                {p.message, p0.message}, {rectOf(p.box), rectOf(p0.box)}})
                EXPECT_EQ(a, b);
            EXPECT_TRUE(onScreen(p.lockMessage));
            EXPECT_LT(p.lockMessage.bottom, p.name.top) << "above the name";
            EXPECT_EQ(p.lockMessage.height(), 2 * p.lockMessageLine);
            for (const lock::Rect& r : {p.avatar, p.name, rectOf(p.box), rectOf(p.underline), p.boxText, p.message,
                                        lock::keyboardButton(w, h, windowsLook).box})
                EXPECT_TRUE(apart(p.lockMessage, r));
            EXPECT_GT(p.lockMessageFont, p.boxFont) << "larger than the message line's";
            EXPECT_EQ(p.lockMessageFont, c.lockMessageFont);

            // Without a message the band is today's; with one it holds the message too.
            EXPECT_EQ(lock::textBand(w, c0), lock::textBand(w, lock::clockLayout(w, h, windowsLook)));
            EXPECT_LE(lock::textBand(w, c).bottom, h);
            EXPECT_GE(lock::textBand(w, c).bottom, c.lockMessage.bottom);
            EXPECT_LE(lock::textBand(w, p).top, p.lockMessage.top);
        }
    }
}

TEST(LockMessageLayout, LinesFromTheTopOrEndingAtTheBottom) {
    const lock::Rect box{0, 100, 500, 160};
    EXPECT_EQ(lock::lockMessageLines(box, 30, 2, false), (std::vector<Rect>{{0, 100, 500, 130}, {0, 130, 500, 160}}));
    EXPECT_EQ(lock::lockMessageLines(box, 30, 1, false), (std::vector<Rect>{{0, 100, 500, 130}}));
    EXPECT_EQ(lock::lockMessageLines(box, 30, 1, true), (std::vector<Rect>{{0, 130, 500, 160}}));
    EXPECT_TRUE(lock::lockMessageLines(box, 30, 0, true).empty());
}

} // namespace
