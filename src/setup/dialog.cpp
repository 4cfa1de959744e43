#include "setup/dialog.h"
#include "setup/controls.h"
#include "setup/layout.h"
#include <utility>
#include "store/password.h"
#include "win/ime.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/secret.h"
#include "win/utf.h"

namespace setup {

bool saved = false;

namespace {

const wchar_t configClass[] = L"TesmarinConfig";
constexpr int idSave = 1, idPassword = 10, idRepeat = 11;

HWND cfgHwnd = nullptr;
HWND editPassword = nullptr;
HWND editRepeat = nullptr;
HWND instruction = nullptr, saveButton = nullptr, help = nullptr;
win::OwnedFont dialogFont; // one per display scale; replaced when the dialog moves to another
HWND lastFocus = nullptr;
WNDPROC editProc = nullptr; // the system's edit procedure, under the fields' own

// Backspace and the editing commands (Ctrl+A, C, V, X, Z) arrive as control characters
// too; they insert nothing.
bool editCommand(WPARAM unit) {
    return unit == 0x08 || unit == 0x01 || unit == 0x03 || unit == 0x16 || unit == 0x18 || unit == 0x1A;
}

// Pastes the clipboard's text without its control characters (TAB, line breaks): the lock
// takes none, so a password holding one could never be typed again.
void pasteTypable(HWND field) {
    if (!OpenClipboard(field)) return;
    wchar_t typable[win::maxTyped + 1]{}; // more would not fit the field anyway
    size_t n = 0;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            const size_t size = GlobalSize(data) / sizeof(wchar_t);
            for (size_t i = 0; i < size && text[i] && n < win::maxTyped; ++i)
                if (text[i] >= 0x20) typable[n++] = text[i];
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (n > 0) SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(typable));
    SecureZeroMemory(typable, sizeof typable);
}

LRESULT CALLBACK fieldProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CHAR:
        if (wParam < 0x20 && !editCommand(wParam)) return 0;
        break;
    case WM_PASTE: pasteTypable(field); return 0;
    case win::wmHasInputContext: return LRESULT(win::inputContextOf(field));
    }
    return CallWindowProcW(editProc, field, msg, wParam, lParam);
}

const char* helpText(bool korean) {
    return korean ? "화면보호기로 쓰려면:\n"
                    "설정 > 개인 설정 > 잠금 화면 > 화면 보호기에서\n"
                    "tesmarin을 고르고 '다시 시작할 때 로그온 화면 표시'를 끄세요.\n"
                    "잠긴 동안에도 PC는 로그인 상태라 작업이 계속 돌아갑니다."
                  : "To use as a screen saver:\n"
                    "Settings > Personalization > Lock screen > Screen saver,\n"
                    "choose tesmarin and turn off 'On resume, display logon screen'.\n"
                    "Your session stays signed in, so work keeps running.";
}

// The repeat field's name for screen readers, on a label only they find.
const char* repeatLabel(bool korean) {
    return korean ? "암호 확인" : "Confirm password";
}

void warn(const char* text) {
    MessageBoxW(cfgHwnd, win::u16(text)->c_str(), L"tesmarin", MB_OK | MB_ICONWARNING);
}

void saveStep() {
    std::string p1 = win::getText(editPassword), p2 = win::getText(editRepeat);
    if (const EntryFault fault = entryFault(p1, p2); fault != EntryFault::none) {
        warn(faultText(fault, win::korean));
    } else if (store::savePassword(p1) == 0) {
        saved = true;
        DestroyWindow(cfgHwnd);
    } // a refused save stays silent: the fields stay as they are for another try
    win::wipe(p1);
    win::wipe(p2);
}

// Sizes everything for the display scale, the help box as high as its text needs. Without
// this, a per-monitor aware window's pixels come out at 2/3 of their size at 150 %.
DialogLayout layOut(unsigned dpi) {
    win::OwnedFont f(win::font(scaleToDpi(18, dpi), 400, L"Segoe UI"));
    const int helpHeight = wrappedTextHeight(cfgHwnd, f.h, helpText(win::korean), dialogLayout(dpi, 0).help.w);
    const DialogLayout l = dialogLayout(dpi, helpHeight);
    for (HWND control : {instruction, editPassword, editRepeat, saveButton, help})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(f.h), TRUE);
    dialogFont = std::move(f); // no control uses the old font any more
    place(instruction, l.instruction);
    place(editPassword, l.password);
    place(editRepeat, l.repeat);
    place(saveButton, l.save);
    place(help, l.help);
    return l;
}

LRESULT CALLBACK cfgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DPICHANGED: {
        const DialogLayout l = layOut(LOWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, l.windowW, l.windowH,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
        // As a dialog does: the field the user was in gets the keys back after the
        // warning box or a switch to another window.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND f = GetFocus(); f && IsChild(hwnd, f)) lastFocus = f;
        } else if (lastFocus && IsWindow(lastFocus)) {
            SetFocus(lastFocus);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == idSave) {
            saveStep();
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND makeField(int id) {
    HWND field = makeControl(cfgHwnd, L"EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, id);
    // No longer than the lock screen takes, so every stored password can be typed there.
    SendMessageW(field, EM_SETLIMITTEXT, win::maxTyped, 0);
    // Nor any character it refuses (typed or pasted).
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fieldProc)));
    // Windows keeps input methods out of password fields; said here too, as the lock says it,
    // so that both read the same keys the same way.
    win::dropInputContext(field);
    return field;
}

} // namespace

EntryFault entryFault(std::string_view password, std::string_view repeat) {
    // The fields drop control characters; one that got in all the same (another program's
    // WM_SETTEXT) is refused, and named: no length would fix it.
    for (const char c : password)
        if (static_cast<unsigned char>(c) < 0x20) return EntryFault::controlCharacter;
    return win::countCodePoints(password) >= 4 && password == repeat ? EntryFault::none
                                                                     : EntryFault::shortOrDifferent;
}

const char* faultText(EntryFault fault, bool korean) {
    if (fault == EntryFault::controlCharacter)
        return korean ? "암호에는 탭이나 줄바꿈 같은 제어 문자를 넣을 수 없어요."
                      : "The password must not contain control characters such as Tab or line breaks.";
    return korean ? "두 칸이 같고 4자 이상이어야 해요."
                  : "Both fields must match and be at least 4 characters.";
}

void runConfig() {
    const bool korean = win::korean;
    win::registerWindowClass(win::hInst, configClass, cfgProc, LoadCursorW(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Created hidden: its size depends on its monitor's scale, known once it exists.
    cfgHwnd = CreateWindowExW(0, configClass, korean ? L"tesmarin 설정" : L"tesmarin Settings",
                              WS_CAPTION | WS_SYSMENU, 0, 0, 460, 330, nullptr, nullptr, win::hInst, nullptr);
    if (!cfgHwnd) return; // no window would ever end the loop
    instruction = makeControl(cfgHwnd, L"STATIC",
                              korean ? "잠금화면을 풀 때 쓸 암호를 정하세요 (4자 이상)."
                                     : "Set the password used to unlock (4+ characters).",
                              SS_LEFT, 0);
    editPassword = makeField(idPassword); // named by the instruction just before it
    // Screen readers name a field by the static text just before it; the repeat field's is
    // theirs alone, hidden.
    ShowWindow(makeControl(cfgHwnd, L"STATIC", repeatLabel(korean), SS_LEFT, 0), SW_HIDE);
    editRepeat = makeField(idRepeat);
    saveButton = makeControl(cfgHwnd, L"BUTTON", korean ? "저장" : "Save", WS_TABSTOP | BS_DEFPUSHBUTTON, idSave);
    help = makeControl(cfgHwnd, L"STATIC", helpText(korean), SS_LEFT, 0);
    const UINT dpi = GetDpiForWindow(cfgHwnd);
    const DialogLayout l = layOut(dpi ? dpi : 96);
    SetWindowPos(cfgHwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - l.windowW) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - l.windowH) / 2, l.windowW, l.windowH,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(cfgHwnd, SW_SHOW);
    SetFocus(editPassword);
    win::loop(cfgHwnd);
    cfgHwnd = editPassword = editRepeat = instruction = saveButton = help = lastFocus = nullptr;
}

} // namespace setup
