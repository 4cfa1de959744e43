// The yardstick for the lock: one full-screen topmost window painted once. With /repaint it
// also shows what a whole repaint costs: on each key it swaps between two screen-sized
// bitmaps of the screen's kind and paints itself whole from one.
#include <windows.h>
#include <cwchar>

namespace {
bool repaint = false;
bool second = false;
HDC views[2]{};

LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (repaint && views[second]) {
            const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
            BitBlt(dc, 0, 0, W, H, views[second], 0, 0, SRCCOPY);
        } else {
            HBRUSH b = CreateSolidBrush(RGB(0x1F, 0x3B, 0x6E));
            FillRect(dc, &ps.rcPaint, b);
            DeleteObject(b);
        }
        EndPaint(w, &ps);
        return 0;
    }
    if (m == WM_KEYDOWN && repaint) {
        second = !second;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(w, m, wp, lp);
}

// A screen-sized bitmap of the screen's kind, filled with one colour (the copy costs the
// same whatever it holds); it lives as long as the process.
HDC view(COLORREF colour) {
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, W, H);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) return nullptr;
    SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(colour);
    RECT all{0, 0, W, H};
    FillRect(dc, &all, b);
    DeleteObject(b);
    return dc;
}
} // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR cmd, int) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    repaint = cmd && std::wcsstr(cmd, L"/repaint");
    if (repaint) {
        views[0] = view(RGB(0x1F, 0x3B, 0x6E));
        views[1] = view(RGB(0x10, 0x1E, 0x37));
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = inst;
    wc.lpszClassName = L"MinimalWindow";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"MinimalWindow", L"minimal",
                             WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, inst, nullptr);
    UpdateWindow(w);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
