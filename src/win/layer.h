// The thin shared layer over Windows: the message loop, window classes, control text.
#pragma once
#include <windows.h>
#include <string>

namespace win {

// Runs the calling thread's message loop until WM_QUIT (or a GetMessageW error).
// Translating before dispatching queues a key's WM_CHAR behind its WM_KEYDOWN. Messages
// for dialogKeys (and its controls) get dialog keys first: Tab moves, Enter presses the
// default button.
void loop(HWND dialogKeys = nullptr);

// The lock screen's window class: the lock registers it, and a lock shows while a window of
// it exists.
constexpr wchar_t lockWindowClass[] = L"TesmarinLock";

// Registers a window class of the module; the result is not checked by design.
void registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HCURSOR cursor,
                         HBRUSH background);

// A GDI font of the given character height (not cell height).
HFONT font(int height, int weight, const wchar_t* face);

// A function of a Windows system DLL, looked up at first use: for DLLs that only some runs
// need, whose loading would otherwise be start-up time for all. Only the system folder is
// searched, so a planted copy beside the program never loads. Null when missing.
FARPROC systemProc(const wchar_t* dll, const char* name);
template <class Function> Function systemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(systemProc(dll, name)));
}

// A window's text, at most its first maxTyped (127) UTF-16 units, as UTF-8. Its UTF-16
// copy is wiped here; the result is the caller's to wipe when it is a secret.
std::string getText(HWND window);

} // namespace win
