#include "setup/controls.h"
#include "win/instance.h"
#include "win/owned.h"
#include "win/utf.h"

namespace setup {

HWND makeControl(HWND parent, const wchar_t* cls, const char* text, DWORD style, int id) {
    return CreateWindowExW(0, cls, win::u16(text)->c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win::hInst, nullptr);
}

void place(HWND control, const Box& b) {
    SetWindowPos(control, nullptr, b.x, b.y, b.w, b.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

int wrappedTextHeight(HWND window, HFONT f, const char* text, int width) {
    const auto wide = win::u16(text);
    HDC dc = GetDC(window);
    if (!dc) return 0;
    RECT r{0, 0, width, 0};
    {
        win::SelectGuard selected(dc, f);
        DrawTextW(dc, wide->c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    }
    ReleaseDC(window, dc);
    return r.bottom - r.top;
}

} // namespace setup
