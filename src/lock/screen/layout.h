// Where the lock screen's parts go: lengths designed for a screen 1080 pixels high,
// scaled by the window's height. No windows.h here.
#pragma once
#include <optional>
#include <vector>
#include "win/geometry.h"

namespace lock {

using Rect = win::Rect;

// A translucent fill's target, given by corner and size.
struct Area {
    int x, y, w, h;
    bool operator==(const Area&) const = default;
};

// The part of the wallpaper that, scaled, covers the window without distortion.
struct Crop {
    int sx, sy, sw, sh;
    bool operator==(const Crop&) const = default;
};

struct Size {
    int w, h;
    bool operator==(const Size&) const = default;
};

struct PromptLayout {
    int cx, cy, r; // avatar centre and radius
    Rect avatar;   // the circle's bounds; the initial or glyph is centred in it
    Rect name;
    Area box;       // the password field
    Area underline; // height 0 on screens under 540 pixels high
    Rect boxText;   // mask characters or placeholder, clipped at the box's right edge
    Rect message;   // the message line, across the whole width
    Rect lockMessage; // the owner's message, two lines above the avatar; all zero without one
    int initialFont, glyphFont, nameFont, boxFont; // character heights
    int lockMessageFont, lockMessageLine;          // character height and line pitch; 0 without
};

struct ClockLayout {
    Rect title; // own look only; all zero in the Windows look
    Rect time, date;
    Rect lockMessage; // the owner's message, two lines under the date; all zero without one
    int titleFont, timeFont, dateFont; // character heights; titleFont 0 in the Windows look
    int lockMessageFont, lockMessageLine; // character height and line pitch; 0 without
};

// s: the window's height over 1080.
double scaleOf(int height);
// A design length k on a window of scale s, truncated toward zero.
int scaled(double s, int k);

Crop coverCrop(int imageW, int imageH, int windowW, int windowH);
// The smallest size to decode the image at so that its cover crop still gives every window
// at least one image pixel per screen pixel; the image's own size when a window needs that
// much or more (never scaled up).
Size decodeSize(int imageW, int imageH, const std::vector<Size>& windows);
// How an image of size full becomes pixels of size need (decodeSize). reduced is the size
// the decoder can give by itself for little more than that size's cost (JPEG: 1/2, 1/4 or
// 1/8), if any: it is decoded at when it still covers need and is smaller than the image.
// What is decoded is then scaled down to need when it is larger.
struct DecodePath {
    Size decoded;
    bool reduced, scaled;
    bool operator==(const DecodePath&) const = default;
};
DecodePath decodePath(Size full, Size need, std::optional<Size> reduced);
// With lockMessage, the layout makes room for the owner's message; every other part stays
// where it is without one.
PromptLayout promptLayout(int windowW, int windowH, bool lockMessage = false);
ClockLayout clockLayout(int windowW, int windowH, bool windowsLook, bool lockMessage = false);
// The boxes of the message's `count` lines (1 or 2) in its rectangle, a line pitch each: from
// the top, or with `fromBottom` ending at the rectangle's bottom, next to what it stands above.
std::vector<Rect> lockMessageLines(const Rect& box, int pitch, int count, bool fromBottom);

// The On-Screen Keyboard's button on the prompt view of a touch screen: a square in the lower
// right corner, below every other part, with the keyboard's glyph in its middle. The Windows
// look keeps it smaller and nearer the corner, where Windows' lock screen has its own buttons.
struct ButtonLayout {
    Rect box;
    int glyphFont; // character height
};
ButtonLayout keyboardButton(int windowW, int windowH, bool windowsLook);
// Whether the point (window pixels) lies in the rectangle; right and bottom are outside.
bool contains(const Rect& r, int x, int y);

// The full-width strip of the window that holds every text and figure of the view (texts
// are clipped to their rectangles); everything else is plain background.
Rect textBand(int windowW, const PromptLayout& l);
Rect textBand(int windowW, const ClockLayout& l);

// One monitor of a new window set: whether it is the primary, and whether its window was made.
struct MonitorWindow {
    bool primary = false;
    bool made = false;
};
// A new set may replace the one on screen only when every monitor got its window, the
// primary's included; otherwise a monitor would be left open.
bool setComplete(const std::vector<MonitorWindow>& monitors);

} // namespace lock
