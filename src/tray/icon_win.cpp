#include "tray/icon_win.h"
#include <windows.h>
#include <shellapi.h>
#include <iterator>
#include "tray/host.h"
#include "tray/icon.h"
#include "win/instance.h"
#include "win/layer.h"

namespace tray {

static_assert(sizeof(NOTIFYICONDATAW) == 976, "the full current record");
static_assert(tipCapacity == std::size(NOTIFYICONDATAW{}.szTip));
static_assert(infoCapacity == std::size(NOTIFYICONDATAW{}.szInfo));
static_assert(infoTitleCapacity == std::size(NOTIFYICONDATAW{}.szInfoTitle));

namespace {
constexpr UINT iconId = 1;

// shell32 is loaded by the tray alone, not at the start of every mode.
BOOL notifyIcon(DWORD message, NOTIFYICONDATAW* nid) {
    static const auto call =
        win::systemFunction<decltype(&Shell_NotifyIconW)>(L"shell32.dll", "Shell_NotifyIconW");
    return call ? call(message, nid) : FALSE;
}

NOTIFYICONDATAW iconRecord() {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = trayHwnd;
    nid.uID = iconId;
    return nid;
}

// text already fits: fieldText keeps room for the terminating zero.
template <size_t N> void copyField(wchar_t (&field)[N], const std::wstring& text) {
    std::wmemcpy(field, text.data(), std::min(text.size(), N - 1));
}
} // namespace

HICON loadTrayIcon() {
    const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    const wchar_t* const names[] = {L"APP", MAKEINTRESOURCEW(1)};
    for (const wchar_t* name : names)
        if (auto icon = static_cast<HICON>(LoadImageW(win::hInst, name, IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)))
            return icon;
    return LoadIconW(nullptr, IDI_APPLICATION);
}

void addTray() {
    NOTIFYICONDATAW nid = iconRecord();
    nid.uFlags = nifMessage | nifIcon | nifTip;
    nid.uCallbackMessage = wmTrayIcon;
    nid.hIcon = trayIcon;
    copyField(nid.szTip, fieldText(productName, tipCapacity));
    notifyIcon(NIM_ADD, &nid);
}

void removeTray() {
    NOTIFYICONDATAW nid = iconRecord();
    notifyIcon(NIM_DELETE, &nid);
}

void setTip(std::string_view tip, std::string_view balloonText, std::string_view balloonTitle) {
    const TipFields f = tipFields(tip, balloonText, balloonTitle);
    NOTIFYICONDATAW nid = iconRecord();
    nid.uFlags = f.flags;
    nid.hIcon = trayIcon;
    copyField(nid.szTip, f.tip);
    copyField(nid.szInfo, f.info);
    copyField(nid.szInfoTitle, f.infoTitle);
    nid.dwInfoFlags = f.infoFlags;
    notifyIcon(NIM_MODIFY, &nid);
}

} // namespace tray
