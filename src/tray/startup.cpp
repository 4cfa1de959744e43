#include "tray/startup.h"
#include <windows.h>
#include "win/process.h"

namespace tray {

bool runHidden(const wchar_t* tool, const std::vector<std::wstring>& args) {
    const auto result = win::runAndWait(win::systemTool((std::wstring(tool) + L".exe").c_str()), args, false);
    return result && result->exitCode == 0;
}

bool startupEnabled() {
    return runHidden(L"reg", {L"query", runKey, L"/v", runValue});
}

Startup startupState() {
    // Read in place: no second process at each right click.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, machineRunKey, runValue, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
        ERROR_SUCCESS)
        return Startup::machine;
    return startupEnabled() ? Startup::user : Startup::off;
}

// With the machine's value (set after the menu was shown, say) nothing is written, and a user's
// value already there stays: it is this user's own choice, perhaps for another copy, and it
// starts tesmarin again once an administrator takes the machine's away.
void toggleStartup() {
    const Startup now = startupState();
    if (now != Startup::machine) setStartup(now == Startup::off);
}

std::wstring startupCommand(const std::wstring& exePath) {
    return L"\"" + exePath + L"\" tray";
}

void setStartup(bool on) {
    if (!on) {
        // /f skips reg's confirmation question, which nobody could answer in a hidden run.
        runHidden(L"reg", {L"delete", runKey, L"/v", runValue, L"/f"});
        return;
    }
    const std::wstring data = startupCommand(win::ownExecutable());
    runHidden(L"reg", {L"add", runKey, L"/v", runValue, L"/t", L"REG_SZ", L"/d", data, L"/f"});
}

} // namespace tray
