#include "store/settings.h"
#include <nlohmann/json.hpp>
#include <limits>
#include "store/files.h"
#include "store/lockmessage.h"
#include "store/log.h"
#include "win/unicase.h"
#include "win/utf.h"

namespace store {

traySettingsRecord traySettings;

namespace {

void setInt(int64_t& field, const nlohmann::ordered_json& v) {
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) field = v.get<int64_t>();
    } else if (v.is_number_integer()) {
        field = v.get<int64_t>();
    }
}

void setBool(bool& field, const nlohmann::ordered_json& v) {
    if (v.is_boolean()) field = v.get<bool>();
}

const char* text(bool b) {
    return b ? "true" : "false";
}

// A file saved in another encoding (a Korean message in a legacy code page) stays JSON, and
// keeps its other settings: only the bytes that are not UTF-8 change.
std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t pos = 0; pos < bytes.size();) win::appendUtf8(out, win::nextCodePoint(bytes, pos));
    return out;
}

bool messageCutLogged = false;

} // namespace

std::wstring settingsPath() {
    return joinPath(appDir(), L"settings.json");
}

std::string settingsJson(const traySettingsRecord& s) {
    std::string out = "{\n";
    out += "  \"idleMinutes\": " + std::to_string(s.IdleMinutes) + ",\n";
    out += "  \"awakeMinutes\": " + std::to_string(s.AwakeMinutes) + ",\n";
    out += std::string("  \"awakeDisplay\": ") + text(s.AwakeDisplay) + ",\n";
    out += std::string("  \"stopLowBattery\": ") + text(s.StopLowBatt) + ",\n";
    out += "  \"hotCorner\": " + std::to_string(s.HotCorner) + ",\n";
    out += std::string("  \"shownWelcome\": ") + text(s.ShownWelcome) + ",\n";
    out += std::string("  \"windowsStyle\": ") + text(s.WinStyle);
    if (s.LockDisplayOff) out += ",\n  \"lockDisplayOff\": true";
    if (s.WaitPresenting) out += ",\n  \"waitWhilePresenting\": true";
    if (s.LockOnNotification) out += ",\n  \"lockOnNotification\": true";
    if (!s.LockMessage.empty())
        out += ",\n  \"lockMessage\": " +
               nlohmann::json(s.LockMessage).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += "\n}";
    return out;
}

std::string messageCutLogLine() {
    return "설정 잘림, " + std::to_string(ownerMessageLimit) + "자까지: lockMessage";
}

bool applySettingsJson(traySettingsRecord& s, std::string_view json) {
    bool cut = false;
    try {
        // Document order, so that of two keys differing in case the later one wins.
        auto j = nlohmann::ordered_json::parse(validUtf8(json), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        for (const auto& [key, v] : j.items()) {
            const std::string k = win::toLower(key);
            if (k == "idleminutes")
                setInt(s.IdleMinutes, v);
            else if (k == "awakeminutes")
                setInt(s.AwakeMinutes, v);
            else if (k == "awakedisplay")
                setBool(s.AwakeDisplay, v);
            else if (k == "stoplowbattery")
                setBool(s.StopLowBatt, v);
            else if (k == "hotcorner")
                setInt(s.HotCorner, v);
            else if (k == "shownwelcome")
                setBool(s.ShownWelcome, v);
            else if (k == "windowsstyle")
                setBool(s.WinStyle, v);
            else if (k == "lockdisplayoff")
                setBool(s.LockDisplayOff, v);
            else if (k == "waitwhilepresenting")
                setBool(s.WaitPresenting, v);
            else if (k == "lockonnotification")
                setBool(s.LockOnNotification, v);
            else if (k == "lockmessage" && v.is_string()) {
                CutText m = lockMessageOf(v.get<std::string>(), ownerMessageLimit);
                s.LockMessage = std::move(m.text);
                cut = m.cut;
            }
        }
    } catch (...) {
        // A settings file never stops the program.
    }
    return cut;
}

void loadSettings(bool log) {
    if (auto content = readFileBounded(settingsPath(), maxSettingsFile)) {
        const bool cut = applySettingsJson(traySettings, *content);
        if (log && cut && !messageCutLogged) {
            messageCutLogged = true;
            wlog(messageCutLogLine());
        }
    }
}

void saveSettings() {
    createFolders(appDir());
    writeFileAtomic(settingsPath(), settingsJson(traySettings));
}

} // namespace store
