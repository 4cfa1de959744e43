// Screen geometry shared by the lock's layout and the tray's hot corner. No windows.h here.
#pragma once
#include <vector>

namespace win {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// In pixels; right and bottom are exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Monitor {
    Rect rect; // the whole monitor, taskbar included, in virtual-screen pixels
    bool primary = false;
};

// The display monitors in the system's order; empty if none can be read.
std::vector<Monitor> monitors();

} // namespace win
