// The one clock of timers, dwells, lock-outs and stay-awake deadlines: monotonic, so
// changing the wall-clock time shortens none of them. No windows.h here.
#pragma once
#include <chrono>

namespace win {

using TimePoint = std::chrono::steady_clock::time_point;

inline TimePoint steadyNow() {
    return std::chrono::steady_clock::now();
}

} // namespace win
