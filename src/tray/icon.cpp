#include "tray/icon.h"
#include <windows.h>
#include <shellapi.h>
#include <algorithm>
#include <cwchar>
#include <iterator>
#include "win/instance.h"
#include "tray/tray.h"
#include "win/layer.h"
#include "win/utf.h"

namespace tray {

std::string tipText(const AwakeState& state, TimePoint now, bool korean) {
    std::string tip(productName);
    if (!state.active) return tip;
    tip += " \u00B7 ";
    tip += korean ? "깨어 있기 " : "Stay awake ";
    tip += remaining(state, now, korean);
    return tip;
}

std::wstring fieldText(std::string_view utf8, size_t capacity) {
    if (capacity == 0) return {};
    std::wstring out = win::u16(utf8.substr(0, utf8.find('\0'))).value_or(std::wstring());
    if (out.size() > capacity - 1) {
        size_t keep = capacity - 1;
        // Half a pair would show as a broken character, so the whole pair waits outside.
        if (keep > 0 && (out[keep - 1] & 0xFC00) == 0xD800) --keep;
        out.resize(keep);
    }
    return out;
}

TipFields tipFields(std::string_view tip, std::string_view balloonText, std::string_view balloonTitle) {
    TipFields f;
    f.flags = nifIcon | nifTip;
    f.tip = fieldText(tip, tipCapacity);
    if (!balloonText.empty()) {
        f.flags |= nifInfo;
        f.info = fieldText(balloonText, infoCapacity);
        f.infoTitle = fieldText(balloonTitle, infoTitleCapacity);
        f.infoFlags = niifInfo;
    }
    return f;
}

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

void setTip(std::string_view balloonText, std::string_view balloonTitle) {
    const TipFields f = tipFields(tipText(awakeState, steadyNow(), win::korean), balloonText, balloonTitle);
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
