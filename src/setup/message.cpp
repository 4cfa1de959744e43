#include "setup/message.h"
#include <windows.h>
#include <utility>
#include "setup/controls.h"
#include "setup/layout.h"
#include "store/lockmessage.h"
#include "store/settings.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/utf.h"

namespace setup {

namespace {

const wchar_t messageClass[] = L"TesmarinMessage";
constexpr int idField = 10;

HWND dialog = nullptr;
HWND who = nullptr, field = nullptr, okButton = nullptr, cancelButton = nullptr;
win::OwnedFont dialogFont; // one per display scale; replaced when the dialog moves to another
bool savedNow = false;

MessageDialogLayout layOut(unsigned dpi) {
    win::OwnedFont f(win::font(scaleToDpi(18, dpi), 400, L"Segoe UI"));
    const int whoHeight = wrappedTextHeight(dialog, f.h, lockMessageWho(win::korean), messageDialogLayout(dpi, 0).who.w);
    const MessageDialogLayout l = messageDialogLayout(dpi, whoHeight);
    for (HWND control : {who, field, okButton, cancelButton})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(f.h), TRUE);
    dialogFont = std::move(f); // no control uses the old font any more
    place(who, l.who);
    place(field, l.field);
    place(okButton, l.ok);
    place(cancelButton, l.cancel);
    return l;
}

// The field as typed, through the message's text rules: whatever got in (a paste with line
// breaks, another program's WM_SETTEXT) is saved as the lock would show it.
void save() {
    store::traySettings.LockMessage = store::lockMessageOf(win::getText(field), store::ownerMessageLimit).text;
    store::saveSettings();
    savedNow = true;
    DestroyWindow(dialog);
}

LRESULT CALLBACK messageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DPICHANGED: {
        const MessageDialogLayout l = layOut(LOWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, l.windowW, l.windowH,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            save();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(hwnd);
            return 0;
        }
        break;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // Not the end of the thread's loop: the tray's runs on after the dialog.
    case WM_DESTROY: dialog = who = field = okButton = cancelButton = nullptr; return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

const char* lockMessageTitle(bool korean) {
    return korean ? "잠금 화면 메시지" : "Lock screen message";
}

const char* lockMessageWho(bool korean) {
    return korean ? "잠긴 동안 이 PC 앞을 지나는 누구나 이 메시지를 봅니다. 비워 두면 메시지가 없어집니다."
                  : "Anyone who walks by sees this while the PC is locked. Leave it empty for no message.";
}

bool editLockMessage() {
    if (dialog) {
        SetForegroundWindow(dialog);
        return false;
    }
    const bool korean = win::korean;
    win::registerWindowClass(win::hInst, messageClass, messageProc, LoadCursorW(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created hidden: its size depends on its monitor's scale, known once it exists.
    dialog = CreateWindowExW(0, messageClass, win::u16(lockMessageTitle(korean))->c_str(), WS_CAPTION | WS_SYSMENU, 0,
                             0, 460, 200, nullptr, nullptr, win::hInst, nullptr);
    if (!dialog) return false;
    who = makeControl(dialog, L"STATIC", lockMessageWho(korean), SS_LEFT, 0);
    field = makeControl(dialog, L"EDIT", store::traySettings.LockMessage.c_str(),
                        WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, idField);
    // The edit control refuses what is typed or pasted past the limit.
    SendMessageW(field, EM_SETLIMITTEXT, store::ownerMessageLimit, 0);
    okButton = makeControl(dialog, L"BUTTON", korean ? "확인" : "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    cancelButton = makeControl(dialog, L"BUTTON", korean ? "취소" : "Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    const UINT dpi = GetDpiForWindow(dialog);
    const MessageDialogLayout l = layOut(dpi ? dpi : 96);
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - l.windowW) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - l.windowH) / 2, l.windowW, l.windowH, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    SetFocus(field);
    SendMessageW(field, EM_SETSEL, 0, -1);

    // The tray's own messages go on through this loop while the dialog is open.
    savedNow = false;
    MSG msg{};
    while (dialog) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The tray was asked to end: the dialog goes unsaved, and the tray's loop sees the quit.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            if (dialog) DestroyWindow(dialog);
            break;
        }
        if (IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    dialogFont = win::OwnedFont();
    return savedNow;
}

} // namespace setup
