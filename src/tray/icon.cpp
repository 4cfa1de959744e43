#include "tray/icon.h"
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
    std::wstring out;
    if (capacity == 0) return out;
    const size_t room = capacity - 1;
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = win::nextCodePoint(utf8, pos);
        if (cp == 0) break;
        if (cp >= 0x10000) {
            // Half a pair would show as a broken character, so the whole pair waits outside.
            if (out.size() + 2 > room) break;
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (out.size() + 1 > room) break;
            out += static_cast<wchar_t>(cp);
        }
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

} // namespace tray
