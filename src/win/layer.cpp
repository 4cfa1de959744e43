/*
 * Wraps Windows calls for message pumping, class registration, fonts, late DLL lookup and reading
 * control text. Each function stands alone and keeps no state of its own.
 */
#include "win/layer.h"
#include "win/secret.h"
#include "win/utf.h"

namespace win {

void loop(HWND dialogKeys) {
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns -1 on error, which a plain truth test would take for a message.
        if (got == 0 || got == -1) return;
        // A message the dialog handled must not be dispatched again; IsWindow covers a dialog
        // destroyed while the loop runs.
        if (dialogKeys && IsWindow(dialogKeys) && IsDialogMessageW(dialogKeys, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HCURSOR cursor,
                         HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

HFONT font(int height, int weight, const wchar_t* face) {
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
}

FARPROC systemProc(const wchar_t* dll, const char* name) {
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr; // the module stays for the process
}

std::string getText(HWND window) {
    wchar_t units[maxTyped + 1]{};
    // The count includes the terminating NUL, hence one unit above maxTyped.
    GetWindowTextW(window, units, maxTyped + 1);
    std::string text = fromUtf16(units, maxTyped + 1);
    SecureZeroMemory(units, sizeof units); // the text may be a password
    return text;
}

} // namespace win
