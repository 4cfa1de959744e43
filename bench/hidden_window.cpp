// The yardstick for the tray controller's memory and idle cost: one hidden window and a
// message loop, nothing else.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = inst;
    wc.lpszClassName = L"HiddenWindow";
    RegisterClassExW(&wc);
    CreateWindowExW(0, L"HiddenWindow", L"hidden", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, inst,
                    nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
