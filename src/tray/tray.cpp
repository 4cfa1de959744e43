#include "setup/dialog.h"
#include "store/events.h"
#include "store/log.h"
#include "store/password.h"
#include "store/policy.h"
#include "store/policy_win.h"
#include "store/settings.h"
#include "tray/awake.h"
#include "tray/awake_win.h"
#include "tray/away.h"
#include "tray/away_win.h"
#include "tray/host.h"
#include "tray/icon.h"
#include "tray/icon_win.h"
#include "tray/launcher.h"
#include "tray/menu.h"
#include "tray/menu_win.h"
#include "tray/remote_win.h"
#include "tray/tray.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/power.h"
#include "win/utf.h"

namespace tray {

namespace {

UINT taskbarCreatedMsg = 0;

std::string_view refusalText(bool korean) {
    return korean ? "tesmarin이 이미 작업 표시줄 오른쪽 아래(트레이)에서 실행 중이에요."
                  : "tesmarin is already running in the system tray.";
}
std::string_view welcomeText(bool korean) {
    return korean ? "아이콘을 누르면 잠긴 척해요. 오른쪽 클릭하면 메뉴가 열려요."
                  : "Click the icon to fake-lock. Right-click for the menu.";
}
std::string_view welcomeTitle(bool korean) {
    return korean ? "tesmarin이 여기 있어요" : "tesmarin is here";
}

IdleHold idleHold;

// A lock that started may let the display go: the request is made again at once.
void startLock(store::LockTrigger trigger) {
    if (lockNow(trigger)) applyPower();
}

unsigned long ticksDone = 0;

// Windows' own limit on an idle session, in seconds (0: none), read with the policies.
int64_t windowsLimit = 0;

// Group Policy's refresh, or a policy key changed: what is in force is read again.
void onPolicyChange() {
    if (store::readPolicies(true)) followAwakePolicy();
    windowsLimit = store::readWindowsLockLimit();
    refreshPower(); // the idle lock's minutes may have come or gone
}

void onTick() {
    checkUnwatchedLock();
    const auto s = store::withPolicies(store::traySettings, store::policies);
    const auto lowBattery = [] { return batteryLow(); };
    switch (awakeTick(awakeState, steadyNow(), s.StopLowBatt, lowBattery, programEnded)) {
    case AwakeTick::stop: stopAwake(); break;
    case AwakeTick::refreshTip: showTip({}, {}); break;
    case AwakeTick::none: break;
    }
    // Past Windows' inactivity limit, Windows locks as its policy says: no display request
    // of this tray's holds it back.
    holdDisplayBack(windowsLockDue(windowsLimit, windowsLimit > 0 ? idleSeconds() : 0.0), windowsLimit);
    refreshPower();
    // The idle query is made only when its answer could start a lock.
    const bool due =
        s.IdleMinutes > 0 && lockRunning.load() == 0 && idleLockDue(s.IdleMinutes, false, idleSeconds());
    const IdleStep step = idleStep(idleHold, due, s.WaitPresenting, win::userNotificationState);
    if (step.startsWaiting) store::wlog(idleWaitLogLine);
    if (step.lock) startLock(store::LockTrigger::idle);
    ++ticksDone;
}

LRESULT CALLBACK trayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case wmTrayIcon:
        if (LOWORD(lParam) == WM_LBUTTONUP)
            startLock(store::LockTrigger::icon);
        else if (LOWORD(lParam) == WM_RBUTTONUP)
            showMenu();
        return 0;
    case WM_HOTKEY:
        if (wParam != hotkeyAwake)
            startLock(store::LockTrigger::hotKey);
        else if (handleCmd(cmdAwakeToggle) == RunStart::notAllowed)
            showTip(notAllowedText(win::korean), productName);
        return 0;
    case WM_SETTINGCHANGE:
        if (store::isPolicyBroadcast(lParam)) onPolicyChange();
        break;
    case wmPolicyChanged: onPolicyChange(); return 0;
    case WM_TIMER:
        if (wParam == timerTick)
            onTick();
        else if (checkCorner())
            applyPower();
        return 0;
    case wmLockEnded:
        store::wlog(lockEndedLogLine);
        applyPower();
        return 0;
    case wmTrayTicks: return static_cast<LRESULT>(ticksDone);
    case WM_COPYDATA:
        // `tesmarin awake ...`, accepted only from a process of this user on this desktop:
        // a window message reaches only windows on its sender's own desktop, which only the
        // signed-in user's programs (and those they start under another name) can open, and
        // UIPI drops it from a lower integrity level. Any of them could press Ctrl+Alt+K as
        // well. Windows hands over a copy, checked for size and form before any of it is used.
        return static_cast<LRESULT>(takeOrder(reinterpret_cast<const COPYDATASTRUCT*>(lParam)));
    case WM_CLOSE: // how the installer and uninstaller ask the tray to end: as its Quit command
        handleCmd(cmdQuit);
        return 0;
    case WM_DESTROY:
        removeTray();
        PostQuitMessage(0);
        return 0;
    }
    if (taskbarCreatedMsg != 0 && msg == taskbarCreatedMsg) {
        addTray();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void refuseSecondInstance() {
    const auto text = win::u16(refusalText(win::korean));
    MessageBoxW(nullptr, text->c_str(), L"tesmarin", MB_OK | MB_ICONINFORMATION);
}

} // namespace

void runTray() {

    // Never closed: the name is held until the process ends.
    CreateMutexW(nullptr, FALSE, L"Local\\TesmarinTray");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        refuseSecondInstance();
        return;
    }

    if (!store::hasPassword()) {
        setup::runConfig();
        if (!store::hasPassword()) return; // closed unsaved: nothing could unlock a fake lock
    }
    store::loadSettings(true);
    store::wlog("트레이 시작");
    store::readPolicies(true);
    windowsLimit = store::readWindowsLockLimit();

    win::registerWindowClass(win::hInst, trayClass, trayProc, nullptr, nullptr);
    // A plain top-level window, never shown: message-only windows miss the "TaskbarCreated"
    // broadcast.
    trayHwnd = CreateWindowExW(0, trayClass, trayTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               win::hInst, nullptr);

    store::watchPolicies(trayHwnd, wmPolicyChanged);
    trayIcon = loadTrayIcon();
    taskbarCreatedMsg = RegisterWindowMessageW(L"TaskbarCreated");
    addTray();

    // A combination another program holds simply never arrives.
    RegisterHotKey(trayHwnd, hotkeyLock, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'L');
    RegisterHotKey(trayHwnd, hotkeyAwake, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K');
    SetTimer(trayHwnd, timerTick, 5000, nullptr);
    updateCornerTimer();

    applyPower();

    if (!store::traySettings.ShownWelcome) {
        // Saved before the balloon, so a crash in between cannot show it twice.
        store::traySettings.ShownWelcome = true;
        store::saveSettings();
        showTip(welcomeText(win::korean), welcomeTitle(win::korean));
    }

    win::loop();
}

} // namespace tray
