#include "tray/menu.h"
#include "win/utf.h"

namespace tray {

namespace {
MenuItem item(std::string text, CmdId id, bool checked = false) {
    return MenuItem{std::move(text), id, checked, false, {}};
}
MenuItem separator() {
    return MenuItem{{}, 0, false, true, {}};
}
MenuItem popup(std::string text, std::vector<MenuItem> items) {
    return MenuItem{std::move(text), 0, false, false, std::move(items)};
}

std::string idleLabel(int64_t minutes, bool korean) {
    if (minutes < 1) return korean ? "사용 안 함" : "Off";
    const std::string n = std::to_string(minutes);
    return korean ? n + "분 동안 입력 없으면" : "After " + n + " min idle";
}

// Shown, checked as the policy says, never chosen.
MenuItem fixed(std::string text, bool checked = false) {
    MenuItem m = item(std::move(text), 0, checked);
    m.greyed = true;
    return m;
}
} // namespace

std::vector<MenuItem> menuTree(const store::traySettingsRecord& s, const AwakeState& awake, TimePoint now,
                               Startup startup, bool korean, const store::Policies& p) {
    const auto k = [korean](const char* ko, const char* en) { return std::string(korean ? ko : en); };
    const std::string byPolicy = k(" (조직에서 설정함)", " (set by your organisation)");
    const auto minutes = [&](uint32_t n) { return std::to_string(n) + k("분", " min"); };
    std::vector<MenuItem> root;
    root.push_back(item(k("잠긴 척하기\tCtrl+Alt+L", "Fake lock now\tCtrl+Alt+L"), cmdLock));
    root.push_back(separator());

    if (p.allowStayAwake == 0u)
        root.push_back(fixed(k("깨어 있기: 꺼짐", "Stay awake: off") + byPolicy));
    else if (awake.active)
        root.push_back(
            item(k("깨어 있기 · ", "Stay awake · ") + remaining(awake, now, korean) + "\tCtrl+Alt+K",
                 cmdAwakeToggle, true));
    else
        root.push_back(
            item(k("깨어 있기 (잠자기 방지)\tCtrl+Alt+K", "Stay awake\tCtrl+Alt+K"), cmdAwakeToggle));
    std::vector<MenuItem> durations;
    if (p.stayAwakeMaxMinutes) {
        durations.push_back(fixed(k("최대 ", "At most ") + minutes(*p.stayAwakeMaxMinutes) + byPolicy));
        durations.push_back(separator());
    }
    for (int64_t m : awakeChoices)
        durations.push_back(item(durLabel(m, korean), cmdAwakeFor + m,
                                 awake.active && awake.end == RunEnd::duration && awake.duration == m));
    root.push_back(popup(k("얼마나 깨어 있을까요", "Stay awake for"), std::move(durations)));
    root.back().greyed = p.allowStayAwake == 0u;
    root.push_back(separator());

    std::vector<MenuItem> idle;
    if (p.lockWhenIdleMinutes)
        idle.push_back(fixed(idleLabel(*p.lockWhenIdleMinutes, korean) + byPolicy, true));
    else
        for (int64_t m : idleChoices) idle.push_back(item(idleLabel(m, korean), cmdIdle + m, s.IdleMinutes == m));
    idle.push_back(separator());
    idle.push_back(item(k("발표나 전체 화면 영상 중에는 잠긴 척 미루기",
                          "Don't lock during presentations or full-screen video"),
                        cmdWaitPresenting, s.WaitPresenting));
    root.push_back(popup(k("자리 비우면 잠긴 척", "Fake lock when away"), std::move(idle)));

    const char* const cornerKo[] = {"사용 안 함", "왼쪽 위", "오른쪽 위", "왼쪽 아래", "오른쪽 아래"};
    const char* const cornerEn[] = {"Off", "Top left", "Top right", "Bottom left", "Bottom right"};
    std::vector<MenuItem> corners;
    for (int64_t c = 0; c < 5; ++c)
        corners.push_back(item(k(cornerKo[c], cornerEn[c]), cmdCorner + c, s.HotCorner == c));
    root.push_back(popup(k("핫 코너 (마우스를 모서리에)", "Hot corner"), std::move(corners)));

    std::vector<MenuItem> settings;
    settings.push_back(item(k("깨어 있을 때 화면도 켜 두기", "Keep display on while awake"), cmdKeepDisplay,
                            s.AwakeDisplay));
    settings.push_back(item(k("잠긴 척하는 동안 화면 꺼지게 두기", "Let the screen turn off while locked"),
                            cmdLockDisplayOff, s.LockDisplayOff));
    const std::string onNotification = k("알림이 보이면 Windows 잠금", "Lock Windows when a notification shows");
    if (p.lockWindowsOnNotification)
        settings.push_back(fixed(onNotification + byPolicy, *p.lockWindowsOnNotification != 0));
    else
        settings.push_back(item(onNotification, cmdLockOnNotification, s.LockOnNotification));
    if (p.handOverAfterMinutes)
        settings.push_back(fixed(k("잠긴 척 ", "Lock Windows after ") + minutes(*p.handOverAfterMinutes) +
                                 k(" 지나면 Windows 잠금", " of fake lock") + byPolicy));
    settings.push_back(item(k("배터리 20% 이하면 깨어 있기 끄기", "Stop when battery ≤ 20%"), cmdStopLowBattery,
                            s.StopLowBatt));
    settings.push_back(
        item(k("Windows 잠금화면처럼 보이기", "Look like Windows lock screen"), cmdWinStyle, s.WinStyle));
    const std::string startWithWindows = k("Windows 시작 시 실행", "Start with Windows");
    if (startup == Startup::machine)
        settings.push_back(
            fixed(startWithWindows + k(" (모든 사용자에게 설정됨)", " (set for all users)"), true));
    else
        settings.push_back(item(startWithWindows, cmdStartup, startup == Startup::user));
    settings.push_back(item(k("잠금 해제 비밀번호 바꾸기…", "Change unlock password…"), cmdChangePassword));
    const std::string lockMessage = k("잠금 화면 메시지…", "Lock screen message…");
    if (p.lockMessage)
        settings.push_back(fixed(lockMessage + byPolicy)); // the dialog does not open
    else
        settings.push_back(item(lockMessage, cmdLockMessage));
    root.push_back(popup(k("설정", "Settings"), std::move(settings)));
    root.push_back(separator());

    root.push_back(item(k("문제 알리기…", "Report a problem…"), cmdReport));
    root.push_back(item(k("웹사이트", "Website"), cmdWebsite));
    root.push_back(item(k("tesmarin 종료", "Quit tesmarin"), cmdQuit));
    return root;
}

uint32_t menuFlags(const MenuItem& item) {
    if (item.separator) return mfSeparator;
    uint32_t flags = item.submenu.empty() ? 0 : mfPopup;
    if (item.checked) flags |= mfChecked;
    if (item.greyed) flags |= mfGrayed;
    return flags;
}

bool setByPolicy(const store::Policies& p, CmdId id) {
    if (id == cmdAwakeToggle || (id >= cmdAwakeFor && id < cmdIdle)) return p.allowStayAwake == 0u;
    if (id >= cmdIdle && id < cmdCorner) return p.lockWhenIdleMinutes.has_value();
    if (id == cmdLockOnNotification) return p.lockWindowsOnNotification.has_value();
    if (id == cmdLockMessage) return p.lockMessage.has_value();
    return false;
}

CmdEffect applyCommand(store::traySettingsRecord& s, bool awakeActive, CmdId id) {
    const auto offset = [id](CmdId base) { return static_cast<int64_t>(id - base); };
    if (id >= cmdAwakeFor && id < cmdIdle) return chooseAwakeFor(s, offset(cmdAwakeFor));
    if (id >= cmdIdle && id < cmdCorner) {
        s.IdleMinutes = offset(cmdIdle);
        return {CmdAction::none, 0, true, true};
    }
    if (id >= cmdCorner && id < 3000) {
        s.HotCorner = offset(cmdCorner);
        return {CmdAction::none, 0, true, false};
    }
    switch (id) {
    case cmdLock: return {CmdAction::lockNow};
    case cmdAwakeToggle:
        return awakeActive ? CmdEffect{CmdAction::stopAwake}
                           : CmdEffect{CmdAction::startAwake, s.AwakeMinutes};
    case cmdStartup: return {CmdAction::toggleStartup};
    case cmdChangePassword: return {CmdAction::changePassword};
    case cmdLockMessage: return {CmdAction::lockMessage};
    case cmdReport: return {CmdAction::report};
    case cmdWebsite: return {CmdAction::website};
    case cmdQuit: return {CmdAction::quit};
    case cmdKeepDisplay: s.AwakeDisplay = !s.AwakeDisplay; return {CmdAction::none, 0, true, true};
    case cmdStopLowBattery: s.StopLowBatt = !s.StopLowBatt; return {CmdAction::none, 0, true, false};
    case cmdWinStyle: s.WinStyle = !s.WinStyle; return {CmdAction::none, 0, true, false};
    case cmdLockDisplayOff: s.LockDisplayOff = !s.LockDisplayOff; return {CmdAction::none, 0, true, true};
    case cmdWaitPresenting: s.WaitPresenting = !s.WaitPresenting; return {CmdAction::none, 0, true, false};
    case cmdLockOnNotification:
        s.LockOnNotification = !s.LockOnNotification;
        return {CmdAction::none, 0, true, false};
    default: return {};
    }
}

CmdEffect chooseAwakeFor(store::traySettingsRecord& s, int64_t minutes) {
    // Remembered even when the start is then refused for low battery.
    s.AwakeMinutes = minutes;
    return {CmdAction::startAwake, minutes, true, false};
}

} // namespace tray
