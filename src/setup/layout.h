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

// The lock screen message's dialog: the line saying who sees it, the field, OK and Cancel.
struct MessageDialogLayout {
    int windowW, windowH; // outer size, title bar included
    Box who, field, ok, cancel;
    int fontHeight;
};
// As dialogLayout: when the line needs more than its box, what lies below moves down and the
// window grows by the difference.
MessageDialogLayout messageDialogLayout(unsigned dpi, int whoTextHeight);

} // namespace setup
