/*
 * Locks a block once to fault its pages in, between raising and restoring the process's
 * working-set limits.
 */
#include "win/memory.h"
#include <windows.h>
#include <cstdint>

namespace win {

void makeResident(void* bits, size_t size) {
    if (!bits || size == 0) return;
    const HANDLE self = GetCurrentProcess();
    SIZE_T least = 0, most = 0;
    DWORD flags = 0;
    // The size tests come before the additions, which could otherwise wrap to small limits.
    if (!GetProcessWorkingSetSizeEx(self, &least, &most, &flags) || least > SIZE_MAX - size ||
        most > SIZE_MAX - size || !SetProcessWorkingSetSizeEx(self, least + size, most + size, flags))
        return;
    if (VirtualLock(bits, size)) VirtualUnlock(bits, size); // unlocked, the pages stay in
    SetProcessWorkingSetSizeEx(self, least, most, flags);
}

} // namespace win
