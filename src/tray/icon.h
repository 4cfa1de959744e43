// The notification-area icon: its tooltip rule and what goes into the shell's text fields.
// No windows.h here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "tray/awake.h"

namespace tray {

constexpr std::string_view productName = "tesmarin";

// "tesmarin", and while stay awake is on, " · ", a label and the time left.
std::string tipText(const AwakeState& state, TimePoint now, bool korean);

// Sizes of NOTIFYICONDATAW's text fields in UTF-16 units, the terminating zero included.
constexpr size_t tipCapacity = 128;
constexpr size_t infoCapacity = 256;
constexpr size_t infoTitleCapacity = 64;

// The UTF-16 units of text that a zeroed field of capacity units holds with room for its
// terminating zero: at most capacity - 1. A surrogate pair that would be split is left out
// whole, and text stops at a NUL, where the field would end anyway.
std::wstring fieldText(std::string_view utf8, size_t capacity);

// NOTIFYICONDATAW flags.
constexpr uint32_t nifMessage = 0x1, nifIcon = 0x2, nifTip = 0x4, nifInfo = 0x10;
constexpr uint32_t niifInfo = 0x1;

// What a tooltip update carries besides the window, id and icon.
struct TipFields {
    uint32_t flags = 0;
    std::wstring tip, info, infoTitle;
    uint32_t infoFlags = 0;
};
// A balloon only with a balloon text; without one the title is dropped too.
TipFields tipFields(std::string_view tip, std::string_view balloonText, std::string_view balloonTitle);

} // namespace tray
