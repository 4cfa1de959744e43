#include "tray/remote.h"
#include <vector>

namespace tray {

namespace {
std::string asciiLower(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Digits only, no sign, no space: "+30", "30.0" and "1e3" are not minutes.
std::optional<int64_t> wholeMinutes(std::string_view word) {
    if (word.empty() || word.size() > 4) return std::nullopt;
    int64_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > awakeOrderMaxMinutes) return std::nullopt;
    return n;
}
} // namespace

std::optional<AwakeOrder> parseAwakeWords(std::span<const std::string> words) {
    if (words.size() != 1) return std::nullopt;
    const std::string word = asciiLower(words[0]);
    if (word == "on") return AwakeOrder{AwakeOrder::Kind::on, 0};
    if (word == "off") return AwakeOrder{AwakeOrder::Kind::off, 0};
    if (const auto minutes = wholeMinutes(word)) return AwakeOrder{AwakeOrder::Kind::minutes, *minutes};
    return std::nullopt;
}

std::string encodeOrder(const AwakeOrder& order) {
    switch (order.kind) {
    case AwakeOrder::Kind::on: return "awake on";
    case AwakeOrder::Kind::off: return "awake off";
    case AwakeOrder::Kind::minutes: break;
    }
    return "awake " + std::to_string(order.minutes);
}

std::optional<AwakeOrder> decodeOrder(uintptr_t tag, const void* data, size_t size) {
    if (tag != remoteTag || !data || size == 0 || size > remoteMaxBytes) return std::nullopt;
    const std::string_view text(static_cast<const char*>(data), size);
    constexpr std::string_view prefix = "awake ";
    if (!text.starts_with(prefix)) return std::nullopt;
    const std::string word(text.substr(prefix.size()));
    const auto order = parseAwakeWords(std::span<const std::string>(&word, 1));
    // Only the one spelling the sender makes: "awake  30" or "awake ON" is not from it.
    if (!order || encodeOrder(*order) != text) return std::nullopt;
    return order;
}

CmdEffect orderEffect(store::traySettingsRecord& settings, bool awakeActive, const AwakeOrder& order) {
    switch (order.kind) {
    case AwakeOrder::Kind::on: return applyCommand(settings, awakeActive, cmdAwakeFor + 0);
    case AwakeOrder::Kind::off:
        return awakeActive ? applyCommand(settings, awakeActive, cmdAwakeToggle) : CmdEffect{};
    case AwakeOrder::Kind::minutes: break;
    }
    // Not through the menu's id: its duration ids stop at 999, below a day's minutes.
    return chooseAwakeFor(settings, order.minutes);
}

} // namespace tray
