#include "setup/layout.h"
#include <initializer_list>

namespace setup {

int scaleToDpi(int length96, unsigned dpi) {
    const long long scaled = static_cast<long long>(length96) * dpi;
    // Half the divisor is added away from zero before the truncating division: 18 at 120 DPI is
    // 2160 / 96 = 22.5, which gives 23.
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

DialogLayout dialogLayout(unsigned dpi, int helpTextHeight) {
    const auto s = [dpi](int v) { return scaleToDpi(v, dpi); };
    const auto box = [&](int x, int y, int w, int h) { return Box{s(x), s(y), s(w), s(h)}; };
    DialogLayout l{s(460),
                   s(330),
                   box(20, 16, 420, 24),
                   box(20, 48, 400, 28),
                   box(20, 86, 400, 28),
                   box(320, 124, 100, 32),
                   box(20, 170, 420, 100),
                   s(18)};
    if (helpTextHeight > l.help.h) {
        l.windowH += helpTextHeight - l.help.h;
        l.help.h = helpTextHeight;
    }
    return l;
}

MessageDialogLayout messageDialogLayout(unsigned dpi, int whoTextHeight) {
    const auto s = [dpi](int v) { return scaleToDpi(v, dpi); };
    const auto box = [&](int x, int y, int w, int h) { return Box{s(x), s(y), s(w), s(h)}; };
    MessageDialogLayout l{s(460),
                          s(200),
                          box(20, 16, 420, 40),
                          box(20, 64, 420, 28),
                          box(230, 108, 100, 32),
                          box(340, 108, 100, 32),
                          s(18)};
    if (whoTextHeight > l.who.h) {
        const int more = whoTextHeight - l.who.h;
        l.who.h = whoTextHeight;
        for (Box* b : {&l.field, &l.ok, &l.cancel}) b->y += more;
        l.windowH += more;
    }
    return l;
}

} // namespace setup
