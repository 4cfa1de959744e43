// Process entry: shared start-up, then the mode the command line picks.
#include <windows.h>
#include <stdlib.h>
#include <optional>
#include <string>
#include <vector>
#include "app/app.h"
#include "win/instance.h"
#include "win/utf.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything loads a DLL on the program's behalf (themes, IME, codecs): only the
    // system folder is searched, never the folder the program was downloaded to.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    win::hInst = GetModuleHandleW(nullptr);
    // The manifest declares the same awareness; this covers hosts that ignore it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    // The C runtime's split of the command line: argument 0 as written there.
    const int argc = __argc;
    wchar_t** const argv = __wargv;
    const std::string arg0 = argc > 0 ? win::fromUtf16(argv[0]) : std::string{};
    std::optional<std::string> arg1;
    if (argc > 1) arg1 = win::fromUtf16(argv[1]);
    std::vector<std::string> more;
    for (int i = 2; i < argc; ++i) more.push_back(win::fromUtf16(argv[i]));

    return app::runMode(app::chooseMode(arg0, arg1), more);
}
