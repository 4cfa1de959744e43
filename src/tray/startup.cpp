/*
 * Switches start at sign-in by running reg.exe and keeps no state here: each question and each
 * change goes to the registry itself.
 */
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
