// Writes log entries from a process of its own, for the test of writers in several processes:
//   log_writer NAME COUNT READY GO
// releases the semaphore READY once, waits for the event GO (so that all writers start
// together), then appends COUNT entries "NAME <n> <900 dots>" (n from 0) to the log of
// %APPDATA%\Tesmarin.
#include <windows.h>
#include <string>
#include "store/log.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::string name(argv[1], argv[1] + wcslen(argv[1]));
    const int count = _wtoi(argv[2]);
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[3]);
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !go || !ReleaseSemaphore(ready, 1, nullptr) ||
        WaitForSingleObject(go, 60000) != WAIT_OBJECT_0)
        return 3;
    for (int i = 0; i < count; ++i) store::wlog(name + " " + std::to_string(i) + " " + std::string(900, '.'));
    return 0;
}
