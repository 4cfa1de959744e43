#include "tray/menu_win.h"
#include <windows.h>
#include "endpoints.h"
#include "setup/message.h"
#include "store/policy.h"
#include "store/settings.h"
#include "tray/awake_win.h"
#include "tray/away_win.h"
#include "tray/host.h"
#include "tray/icon_win.h"
#include "tray/launcher.h"
#include "tray/menu.h"
#include "tray/report_win.h"
#include "tray/startup.h"
#include "win/instance.h"
#include "win/owned.h"
#include "win/process.h"
#include "win/power.h"
#include "win/utf.h"

namespace tray {

namespace {

HMENU buildMenu(const std::vector<MenuItem>& items);

#ifdef TESMARIN_SEAM_MENU
// Only the tests' copy, tesmarin_seam_menu.exe: Wine does not let another process read a menu,
// so each item appended is written to the file TESMARIN_SEAM_MENU names, a line each: the
// flags in hexadecimal, a space and the text (UTF-8). Each menu shown starts the file anew.
bool menuStarts = true;
void recordItem(const MenuItem& item) {
    wchar_t path[MAX_PATH]{};
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_SEAM_MENU", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const win::OwnedHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, menuStarts ? CREATE_ALWAYS : OPEN_ALWAYS, 0, nullptr));
    menuStarts = false;
    char flags[16];
    wsprintfA(flags, "%lx ", static_cast<unsigned long>(menuFlags(item)));
    const std::string line = flags + item.text + "\n";
    DWORD written = 0;
    if (file.h != INVALID_HANDLE_VALUE) WriteFile(file.h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
#else
void recordItem(const MenuItem&) {}
#endif

void appendItem(HMENU menu, const MenuItem& item) {
    recordItem(item);
    const auto text = win::u16(item.text);
    if (item.separator)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else if (!item.submenu.empty()) // destroyed with the root menu
        AppendMenuW(menu, menuFlags(item), reinterpret_cast<UINT_PTR>(buildMenu(item.submenu)),
                    text->c_str());
    else
        AppendMenuW(menu, menuFlags(item), item.id, text->c_str());
}

HMENU buildMenu(const std::vector<MenuItem>& items) {
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : items) appendItem(menu, item);
    return menu;
}

} // namespace

void showMenu() {
    // The registry tool's answers are asked before the menu shows, so the tick is current.
    const Startup startup = startupState();
#ifdef TESMARIN_SEAM_MENU
    menuStarts = true;
#endif
    HMENU root = buildMenu(
        menuTree(store::traySettings, awakeState, steadyNow(), startup, win::korean, store::policies));
    POINT at{};
    GetCursorPos(&at);
    SetForegroundWindow(trayHwnd); // else the menu does not close when clicked away
    const CmdId id = TrackPopupMenu(root, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, trayHwnd, nullptr);
    PostMessageW(trayHwnd, WM_NULL, 0, 0); // a second right click then opens the menu again at once
    DestroyMenu(root);
    handleCmd(id);
}

RunStart handleCmd(CmdId id) {
    // Before anything is saved: the policy's value stands, and the user's stays as it was.
    if (setByPolicy(store::policies, id)) return RunStart::notAllowed;
    return carryOut(applyCommand(store::traySettings, awakeState.active, id));
}

RunStart carryOut(const CmdEffect& effect) {
    if (effect.save) {
        store::saveSettings();
        updateCornerTimer(); // the corner tick runs only while a corner is chosen
    }
    if (effect.reapplyPower) applyPower();
    switch (effect.action) {
    case CmdAction::none: break;
    case CmdAction::lockNow:
        if (lockNow(store::LockTrigger::menu)) applyPower();
        break;
    case CmdAction::startAwake: return startAwake(effect.minutes);
    case CmdAction::stopAwake: stopAwake(); break;
    case CmdAction::toggleStartup: toggleStartup(); break;
    case CmdAction::changePassword: win::startDetached(win::ownExecutable(), {L"/c"}); break;
    // In the tray's own process: the settings it saves are this process's copy.
    case CmdAction::lockMessage: setup::editLockMessage(); break;
    case CmdAction::report: reportProblem(); break;
    case CmdAction::website: shellOpen(websiteAddress); break;
    case CmdAction::quit:
        removeTray();
        win::requestPower(win::esContinuous);
        PostQuitMessage(0); // a running lock screen is a process of its own and stays
        break;
    }
    return RunStart::none;
}

} // namespace tray
