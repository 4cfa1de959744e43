// Writes log entries from a process of its own, for the test of writers in several processes:
//   log_writer NAME READY GO STOP
// releases the semaphore READY once, waits for the event GO (so that all writers start
// together), then appends entries "NAME <n> <900 dots>" (n from 0) to the log of
// %APPDATA%\Tesmarin until the event STOP is set. The exit code is the number written.
#include <windows.h>
#include <string>
#include "store/log.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return -1;
    const std::string name(argv[1], argv[1] + wcslen(argv[1]));
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[2]);
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]), stop = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!ready || !go || !stop || !ReleaseSemaphore(ready, 1, nullptr) ||
        WaitForSingleObject(go, 60000) != WAIT_OBJECT_0)
        return -1;
    int n = 0;
    for (; n < 1000000 && WaitForSingleObject(stop, 0) == WAIT_TIMEOUT; ++n)
        store::wlog(name + " " + std::to_string(n) + " " + std::string(900, '.'));
    return n;
}
