// The tray menu: its tree as plain items built from the current state, and what each
// command does to the settings. No windows.h here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "store/policy.h"
#include "store/settings.h"
#include "tray/awake.h"
#include "tray/startup.h"

namespace tray {

using CmdId = uintptr_t;

constexpr CmdId cmdLock = 1;
constexpr CmdId cmdAwakeToggle = 2; // also Ctrl+Alt+K
constexpr CmdId cmdStartup = 3;
constexpr CmdId cmdChangePassword = 4;
constexpr CmdId cmdReport = 5;
constexpr CmdId cmdQuit = 6;
constexpr CmdId cmdWebsite = 7;
constexpr CmdId cmdLockMessage = 8;
constexpr CmdId cmdAwakeFor = 100; // + minutes, 0 = indefinitely
constexpr CmdId cmdIdle = 1000;    // + minutes, 0 = off
constexpr CmdId cmdCorner = 2000;  // + HotCorner value
constexpr CmdId cmdKeepDisplay = 3001;
constexpr CmdId cmdStopLowBattery = 3002;
constexpr CmdId cmdWinStyle = 3003;
constexpr CmdId cmdLockDisplayOff = 3004;
constexpr CmdId cmdWaitPresenting = 3005;
constexpr CmdId cmdLockOnNotification = 3006;

// The values the menu offers, in menu order.
constexpr int64_t awakeChoices[] = {15, 30, 60, 120, 300, 0};
constexpr int64_t idleChoices[] = {0, 1, 3, 5, 10, 15, 30};

struct MenuItem {
    std::string text; // \t puts the hot key at the right edge
    CmdId id = 0;
    bool checked = false;
    bool separator = false;
    std::vector<MenuItem> submenu; // not empty: a popup whose id is unused
    bool greyed = false;           // set by a policy: shown, never chosen
};

// startup: the Run keys as asked just now; the machine's shows on, greyed, with "(set for all
// users)". What a policy sets shows its value, greyed, with "(set by your organisation)".
std::vector<MenuItem> menuTree(const store::traySettingsRecord& settings, const AwakeState& awake,
                               TimePoint now, Startup startup, bool korean, const store::Policies& policies = {});

// AppendMenuW flags.
constexpr uint32_t mfGrayed = 0x1, mfChecked = 0x8, mfPopup = 0x10, mfSeparator = 0x800;
uint32_t menuFlags(const MenuItem& item);

// A command whose choice a policy makes instead (its item greyed): it changes nothing, from the
// menu or a hot key.
bool setByPolicy(const store::Policies& policies, CmdId id);

// What handleCmd does beyond the settings record.
enum class CmdAction {
    none,
    lockNow,
    startAwake,
    stopAwake,
    toggleStartup,
    changePassword,
    lockMessage,
    report,
    website,
    quit
};
struct CmdEffect {
    CmdAction action = CmdAction::none;
    int64_t minutes = 0;       // for startAwake
    bool save = false;         // saveSettings, before anything else
    bool reapplyPower = false; // applyPower, after the save
    bool operator==(const CmdEffect&) const = default;
};
// Changes the settings as the command says and tells what else to do. Ids the menu never
// makes, 0 for a dismissed menu among them, change nothing.
CmdEffect applyCommand(store::traySettingsRecord& settings, bool awakeActive, CmdId id);
// A duration item of any length: stay awake for minutes (0 = indefinitely), remembered for
// the toggle.
CmdEffect chooseAwakeFor(store::traySettingsRecord& settings, int64_t minutes);

} // namespace tray
