#include "store/policy.h"
#include "store/lockmessage.h"
#include "win/utf.h"

namespace store {

Policies policies;

namespace {

static_assert(sizeof(wchar_t) == 2, "registry strings are UTF-16");

std::string where(Hive hive, std::string_view name) {
    return std::string(hive == Hive::machine ? "HKLM\\" : "HKCU\\") + std::string(policyKey) + "\\" + std::string(name);
}

// The UTF-16 units of a REG_SZ up to its first NUL; an odd last byte is no unit.
std::wstring unitsOf(const std::string& bytes) {
    std::wstring units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (unit == 0) break;
        units += unit;
    }
    return units;
}

// Decimal ASCII digits alone, at most nine of them (so far beyond any limit Windows takes).
std::optional<int64_t> decimal(const std::optional<RegistryValue>& v) {
    if (!v || v->tooLarge || v->type != regSz) return std::nullopt;
    const std::wstring units = unitsOf(v->bytes);
    if (units.empty() || units.size() > 9) return std::nullopt;
    int64_t n = 0;
    for (wchar_t c : units) {
        if (c < L'0' || c > L'9') return std::nullopt;
        n = n * 10 + (c - L'0');
    }
    return n;
}

std::optional<uint32_t> dword(const std::optional<RegistryValue>& v) {
    if (!v || v->tooLarge || v->type != regDword || v->bytes.size() != 4) return std::nullopt;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v->bytes[i]);
    return n;
}

} // namespace

std::string ignoredLogLine(Hive hive, std::string_view name, std::string_view why) {
    return "정책 무시됨, " + std::string(why) + ": " + where(hive, name);
}

std::string cutLogLine(Hive hive, std::string_view name, uint32_t limit) {
    return "정책 잘림, " + std::to_string(limit) + "자까지: " + where(hive, name);
}

void takeValue(PolicyRead& read, const PolicyRule& rule, Hive hive, const std::optional<RegistryValue>& value) {
    if (!value) return;
    const std::string key = hive == Hive::machine ? "HKLM: " : "HKCU: ";
    const auto ignore = [&](const std::string& why, const std::string& reason) {
        read.problems.push_back({ignoredLogLine(hive, rule.name, why), std::string(rule.name), key + reason});
    };
    if (rule.number) {
        const std::optional<uint32_t> n = dword(value);
        if (!n) return ignore("REG_DWORD가 아님", "not a REG_DWORD");
        if (*n < rule.min || *n > rule.max) {
            const std::string range = std::to_string(rule.min) + "–" + std::to_string(rule.max);
            return ignore("범위(" + range + ") 밖의 값 " + std::to_string(*n),
                          std::to_string(*n) + " is outside " + range);
        }
        auto& field = read.policies.*rule.number;
        if (!field) field = n;
        return;
    }
    if (value->tooLarge) return ignore("너무 큼", "too large");
    if (value->type != regSz) return ignore("REG_SZ가 아님", "not a REG_SZ");
    // The message's text rules, then its limit on a whole character (never half a surrogate pair).
    CutText text = lockMessageOf(win::fromUtf16(unitsOf(value->bytes)), rule.max);
    if (text.cut)
        read.problems.push_back({cutLogLine(hive, rule.name, rule.max), std::string(rule.name),
                                 key + "cut to " + std::to_string(rule.max) + " characters", false});
    auto& field = read.policies.*rule.text;
    if (!field && !text.text.empty()) field = std::move(text.text);
}

std::string policyValueText(const Policies& p, const PolicyRule& rule) {
    if (rule.number && p.*rule.number) return std::to_string(*(p.*rule.number));
    if (!rule.text || !(p.*rule.text)) return {};
    // One line in the log and the report, whatever the message holds.
    std::string value = "\"";
    for (char c : *(p.*rule.text)) value += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    return value + "\"";
}

std::string policiesText(const Policies& p) {
    std::string out;
    for (const PolicyRule& rule : policyRules) {
        const std::string value = policyValueText(p, rule);
        if (value.empty()) continue;
        if (!out.empty()) out += ' ';
        out += std::string(rule.name) + "=" + value;
    }
    return out;
}

std::string appliedLogLine(const Policies& p) {
    const std::string text = policiesText(p);
    return "정책 적용: " + (text.empty() ? std::string("없음") : text);
}

traySettingsRecord withPolicies(traySettingsRecord s, const Policies& p) {
    if (p.lockWhenIdleMinutes) s.IdleMinutes = *p.lockWhenIdleMinutes;
    if (p.lockWindowsOnNotification) s.LockOnNotification = *p.lockWindowsOnNotification != 0;
    if (p.lockMessage) s.LockMessage = *p.lockMessage;
    return s;
}

int64_t windowsLockLimit(const std::optional<RegistryValue>& inactivityTimeoutSecs,
                         const std::optional<RegistryValue>& screenSaverIsSecure,
                         const std::optional<RegistryValue>& screenSaveTimeOut) {
    int64_t limit = 0;
    const auto take = [&](std::optional<int64_t> seconds) {
        if (seconds && *seconds > 0 && (limit == 0 || *seconds < limit)) limit = *seconds;
    };
    if (const auto n = dword(inactivityTimeoutSecs))
        take(*n);
    else
        take(decimal(inactivityTimeoutSecs));
    if (decimal(screenSaverIsSecure) == 1) take(decimal(screenSaveTimeOut));
    return limit;
}

} // namespace store
