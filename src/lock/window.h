// The lock windows' procedure: keys, characters and clicks into the lock state, the
// password check, and the once-a-second stay-on-top tick.
#pragma once
#include <windows.h>

namespace lock {

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace lock
