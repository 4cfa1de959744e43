// Where the set-up dialog's parts go: lengths designed in pixels at 96 DPI, scaled to the
// dialog's monitor. No windows.h here.
#pragma once

namespace setup {

struct Box {
    int x, y, w, h;
    bool operator==(const Box&) const = default;
};

struct DialogLayout {
    int windowW, windowH; // outer size, title bar included
    Box instruction, password, repeat, save, help;
    int fontHeight; // character height of the dialog font
};

// A design length at 96 DPI as pixels at dpi, rounded to the nearest.
int scaleToDpi(int length96, unsigned dpi);

// The layout at dpi. helpTextHeight is the help text's measured height in pixels at dpi:
// when it needs more than the design's box, the box and the window below it grow by the
// difference, and nothing above them moves.
DialogLayout dialogLayout(unsigned dpi, int helpTextHeight);

} // namespace setup
