// The tray controller's activity log, tesmarin.log, cut back when it grows large.
#pragma once
#include <string>
#include <string_view>

namespace store {

constexpr unsigned long long logCutThreshold = 300000;
constexpr size_t logKeptTail = 150000;

std::wstring logPath();
// Appends one line: local time, two spaces, the message, CR LF. Never fails visibly.
void wlog(std::string_view message);

struct LocalTime {
    int year, month, day, hour, minute, second;
};
std::string logLine(const LocalTime& t, std::string_view message);
// What a log of this content becomes before the next entry: the last 150000 bytes when
// it is larger than 300000 bytes, otherwise unchanged.
std::string_view logAfterCut(std::string_view content);

} // namespace store
