#include "tray/icon.h"
#include <algorithm>
#include <cwchar>
#include <iterator>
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

} // namespace tray
