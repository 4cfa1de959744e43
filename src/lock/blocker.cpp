#include "lock/blocker.h"
#include "lock/session.h"

namespace lock {

LRESULT CALLBACK kbProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        DWORD owner = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &owner);
        const bool ours = owner == GetCurrentProcessId(); // every window of this process is a lock window
        if (swallowEvent(ours, key->vkCode, altHeld(key->flags, static_cast<unsigned>(wParam)), ctrl))
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace lock
