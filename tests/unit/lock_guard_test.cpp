// The lock's guard: when a look at the desktop makes the lock ask for the foreground or hand
// over to Windows' lock, walked through timelines of looks.
#include <gtest/gtest.h>
#include <cwchar>
#include <string>
#include <vector>
#include "lock/defence/guard.h"
#include "lock/defence/hotkeys.h"

namespace {

using lock::Cause;
using lock::Front;
using lock::Sight;

constexpr uint64_t lockWin = 1, notepad = 2, notepadDialog = 3, intruder = 4, console = 5, osk = 6, later = 7;

// One look and what the lock must do about it.
struct Step {
    Sight sight;
    bool ask = false;
    Cause handOver = Cause::none;
    bool clickFirst = false;
    bool rearmBefore = false;  // Windows was unlocked just before this look
    bool gaveUpBefore = false; // the round's last try passed unconfirmed just before this look
};

struct S { // builds a look
    Sight s;
    explicit S(int64_t second, Front f = Front::none, uint64_t w = 0) {
        s.nowMs = second * 1000;
        s.front = f;
        s.window = w;
    }
    S& input() { s.input = true; return *this; }
    S& blind() { s.blind = true; return *this; }
    S& between() { s.tick = false; return *this; }
    S& above(uint64_t w) { s.above.push_back(w); return *this; }
    S& quiet() { s.quiet = true; return *this; }
    S& exposed() { s.exposed = true; return *this; }
    S& settling() { s.settling = true; return *this; }
    S& uncovered() { s.uncovered = true; return *this; }
    operator Sight() const { return s; }
};

Step none(Sight s) { return {s}; }
Step asks(Sight s) { return {s, true}; }
Step hands(Sight s, Cause c) { return {s, false, c}; }
Step clickFirst(Sight s) { return {s, false, Cause::none, true}; }
Step afterUnlock(Step step) {
    step.rearmBefore = true;
    return step;
}
Step afterGivingUp(Step step) {
    step.gaveUpBefore = true;
    return step;
}

struct Timeline {
    const char* what;
    std::vector<Step> steps;
};

TEST(Guard, Timelines) {
    const Timeline cases[] = {
        {"an idle lock behind the program in front, which keeps it while the owner types",
         {none(S(0, Front::starter, notepad)), none(S(1, Front::starter, notepad).input()),
          none(S(2, Front::starter, notepad).input()), none(S(3, Front::starter, notepad).input())}},
        {"that program's other window comes to the front, even after input",
         {none(S(0, Front::starter, notepad)), none(S(1, Front::starter, notepadDialog).input()),
          none(S(2, Front::starter, notepad).input())}},
        {"a new window in front with no input since the last tick: a reminder, left alone",
         {none(S(0, Front::lock, lockWin)), none(S(1, Front::other, intruder)), none(S(2, Front::other, intruder)),
          none(S(3, Front::other, intruder).input())}},
        {"a new window in front after input, the foreground retaken at once",
         {none(S(0, Front::lock, lockWin)), asks(S(1, Front::other, intruder).input()),
          none(S(2, Front::lock, lockWin)), none(S(3, Front::lock, lockWin))}},
        {"a new window in front after input, not retaken by the next tick",
         {none(S(0, Front::lock, lockWin)), asks(S(1, Front::other, intruder).input()),
          hands(S(2, Front::other, intruder), Cause::foreground)}},
        {"seen between ticks, as the foreground changes; the tick decides",
         {none(S(0, Front::lock, lockWin)), asks(S(0, Front::other, intruder).input().between()),
          none(S(0, Front::other, intruder).between()), hands(S(1, Front::other, intruder), Cause::foreground)}},
        {"the intrusion ended by itself: the program in front is back",
         {none(S(0, Front::starter, notepad)), asks(S(1, Front::other, intruder).input()),
          none(S(2, Front::starter, notepad))}},
        {"a window the hook is blind to, in front from the start",
         {hands(S(0, Front::starter, console).blind(), Cause::foreground)}},
        {"a window the hook is blind to, in front later without input",
         {none(S(0, Front::starter, notepad)), hands(S(1, Front::other, console).blind(), Cause::foreground)}},
        {"Windows' own assistive program in front, typed on", {none(S(0, Front::assistive, osk).input()), none(S(1, Front::assistive, osk).input())}},
        {"no foreground window at all: Windows' lock or the secure desktop",
         {none(S(0, Front::none).input()), none(S(1, Front::none).input()), none(S(2, Front::lock, lockWin))}},
        {"a window above once is covered again; seen at the next tick, it keeps raising itself",
         {none(S(0, Front::lock, lockWin).above(intruder)), none(S(1, Front::lock, lockWin)),
          none(S(2, Front::lock, later).above(later)), hands(S(3, Front::lock, lockWin).above(later), Cause::above)}},
        {"a window back above within a minute of being covered keeps raising itself, whatever its rhythm",
         {none(S(0, Front::lock, lockWin).above(intruder)), none(S(1, Front::lock, lockWin)),
          none(S(3, Front::lock, lockWin)), hands(S(4, Front::lock, lockWin).above(intruder), Cause::above)}},
        {"one back above more than a minute later is a new pop-up",
         {none(S(0, Front::lock, lockWin).above(intruder)), none(S(1, Front::lock, lockWin)),
          none(S(62, Front::lock, lockWin).above(intruder)), none(S(63, Front::lock, lockWin))}},
        {"a lock window moved while a rebuild settles is only put right",
         {none(S(0, Front::lock, lockWin).exposed().settling()), none(S(1, Front::lock, lockWin))}},
        {"a lock window hidden, minimised or moved otherwise hands over",
         {none(S(0, Front::lock, lockWin)), hands(S(1, Front::lock, lockWin).exposed(), Cause::exposed)}},
        {"a monitor left uncovered at the second tick",
         {none(S(0, Front::lock, lockWin).uncovered()), hands(S(1, Front::lock, lockWin).uncovered(), Cause::uncovered)}},
        {"one hand-over at a time: nothing new until Windows' lock is settled",
         {asks(S(0, Front::other, intruder).input()), hands(S(1, Front::other, intruder), Cause::foreground),
          none(S(2, Front::other, intruder).above(later)), none(S(3, Front::other, later).input().blind()),
          none(S(4, Front::other, later).above(later).exposed())}},
        {"quiet while Windows is locked, whatever is seen",
         {none(S(0, Front::other, console).blind().quiet()), none(S(1, Front::other, intruder).input().quiet().above(later)),
          none(S(2, Front::other, intruder).above(later).quiet())}},
        {"unlocked with an elevated window in front: left alone, the owner told to click, no loop",
         {hands(S(0, Front::other, console).blind(), Cause::foreground), none(S(1, Front::none).quiet()),
          afterUnlock(none(S(10, Front::none))), clickFirst(S(11, Front::other, console).blind().input()),
          clickFirst(S(40, Front::other, console).blind().input()),
          // about a minute later it is judged again
          hands(S(71, Front::other, console).blind(), Cause::foreground)}},
        {"unlocked with the elevated window in front: once the lock held the foreground, it is judged again",
         {hands(S(0, Front::other, console).blind(), Cause::foreground), afterUnlock(clickFirst(S(10, Front::other, console).blind())),
          none(S(11, Front::lock, lockWin)), hands(S(12, Front::other, console).blind(), Cause::foreground)}},
        {"a window above at the unlock stays tolerated for about a minute, whoever is in front",
         {none(S(0, Front::lock, lockWin).above(intruder)), hands(S(1, Front::lock, lockWin).above(intruder), Cause::above),
          afterUnlock(none(S(10, Front::lock, lockWin).above(intruder))), none(S(11, Front::lock, lockWin).above(intruder)),
          none(S(60, Front::lock, lockWin).above(intruder)), none(S(71, Front::lock, lockWin).above(intruder)),
          hands(S(72, Front::lock, lockWin).above(intruder), Cause::above)}},
        {"a second intrusion after the unlock hands over again",
         {asks(S(0, Front::other, intruder).input()), hands(S(1, Front::other, intruder), Cause::foreground),
          afterUnlock(none(S(10, Front::other, intruder))), none(S(14, Front::other, intruder).input()),
          asks(S(15, Front::other, later).input()), hands(S(16, Front::other, later), Cause::foreground)}},
        {"Windows' lock given up on: the window in front is asked away at every tick, never adopted, and a new "
         "round begins a minute after the last",
         {asks(S(0, Front::other, intruder).input()), hands(S(1, Front::other, intruder), Cause::foreground),
          afterGivingUp(asks(S(16, Front::other, intruder))), asks(S(17, Front::other, intruder)),
          asks(S(30, Front::other, later).between()), asks(S(60, Front::other, intruder)),
          hands(S(61, Front::other, intruder), Cause::foreground)}},
        {"given up with a window the hook is blind to in front: the owner told to click",
         {hands(S(0, Front::starter, console).blind(), Cause::foreground),
          afterGivingUp({S(16, Front::starter, console).blind(), true, Cause::none, true}),
          {S(60, Front::starter, console).blind(), false, Cause::foreground, true}}},
        {"given up with a window above: asked again a minute later, whoever is in front",
         {none(S(0, Front::lock, lockWin).above(intruder)), hands(S(1, Front::lock, lockWin).above(intruder), Cause::above),
          afterGivingUp(none(S(16, Front::lock, lockWin).above(intruder))), none(S(30, Front::lock, lockWin).above(intruder)),
          hands(S(61, Front::lock, lockWin).above(intruder), Cause::above)}},
        {"given up: a window back in front after the lock held the foreground for a while is not adopted either",
         {asks(S(0, Front::other, intruder).input()), hands(S(1, Front::other, intruder), Cause::foreground),
          afterGivingUp(none(S(16, Front::lock, lockWin))), none(S(17, Front::lock, lockWin)),
          none(S(30, Front::lock, lockWin)), asks(S(31, Front::other, intruder)),
          hands(S(61, Front::other, later), Cause::foreground)}},
        {"given up, then Windows' lock confirmed and unlocked: guarding as before",
         {hands(S(0, Front::other, console).blind(), Cause::foreground), afterGivingUp(asks(S(16, Front::other, intruder))),
          afterUnlock(none(S(30, Front::other, intruder))), none(S(31, Front::other, intruder))}},
    };
    for (const Timeline& c : cases) {
        lock::GuardState g;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.rearmBefore) lock::rearm(g, step.sight.nowMs);
            if (step.gaveUpBefore) g.windows.phase = lock::Phase::gaveUp;
            const lock::GuardAction a = lock::look(g, step.sight);
            EXPECT_EQ(a.askForeground, step.ask) << c.what << ", look " << i;
            EXPECT_EQ(a.handOver, step.handOver) << c.what << ", look " << i;
            EXPECT_EQ(a.clickFirst, step.clickFirst) << c.what << ", look " << i;
        }
    }
}

TEST(Guard, WindowsOwnAssistiveProgramsAndShellHostsByTheirFullPath) {
    const std::wstring windows = L"C:\\Windows", common = L"C:\\Program Files\\Common Files";
    struct Case {
        const wchar_t* path;
        bool assistive, shell;
    } cases[] = {
        {L"C:\\Windows\\System32\\osk.exe", true, false},
        {L"c:\\windows\\system32\\OSK.EXE", true, false},
        {L"C:\\Windows\\System32\\Magnify.exe", true, false},
        {L"C:\\Windows\\System32\\Narrator.exe", true, false},
        {L"C:\\Program Files\\Common Files\\microsoft shared\\ink\\TabTip.exe", true, false},
        {L"C:\\Windows\\SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\TextInputHost.exe", true, false},
        // Look-alikes of the same name elsewhere.
        {L"C:\\Users\\me\\Downloads\\osk.exe", false, false},
        {L"C:\\Windows\\System32\\osk.exe.evil\\osk.exe", false, false},
        {L"D:\\Windows\\System32\\osk.exe", false, false},
        {L"C:\\Program Files\\Tools\\Narrator.exe", false, false},
        {L"osk.exe", false, false},
        {L"", false, false},
        {L"C:\\Windows\\explorer.exe", false, true},
        {L"C:\\Windows\\SystemApps\\ShellExperienceHost_cw5n1h2txyewy\\ShellExperienceHost.exe", false, true},
        {L"C:\\Temp\\explorer.exe", false, false},
        {L"C:\\Windows\\System32\\cmd.exe", false, false},
        {L"C:\\Windows\\System32\\Taskmgr.exe", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lock::assistiveProgram(c.path, windows, common), c.assistive) << std::string(c.path, c.path + wcslen(c.path));
        EXPECT_EQ(lock::shellHost(c.path, windows), c.shell) << std::string(c.path, c.path + wcslen(c.path));
    }
    // A folder the system did not name matches nothing.
    EXPECT_FALSE(lock::assistiveProgram(L"\\System32\\osk.exe", L"", L""));
    EXPECT_TRUE(lock::assistiveProgram(L"C:\\Windows\\System32\\osk.exe", L"C:\\Windows\\", common));
}

TEST(Guard, WindowsLockIsAskedForAgainUntilTheSessionSaysLocked) {
    using lock::SessionLock;
    using lock::TryStep;
    const lock::LockTries first{1, 0}, last{lock::maxLockTries, 20000};
    EXPECT_EQ(lock::nextTry(first, 100, SessionLock::unknown), TryStep::wait);
    EXPECT_EQ(lock::nextTry(first, 100, SessionLock::locked), TryStep::confirmed);
    EXPECT_EQ(lock::nextTry(first, 4999, SessionLock::unlocked), TryStep::wait);
    EXPECT_EQ(lock::nextTry(first, 5000, SessionLock::unlocked), TryStep::again);
    EXPECT_EQ(lock::nextTry(last, 25000, SessionLock::unknown), TryStep::giveUp);
    EXPECT_EQ(lock::nextTry(last, 25000, SessionLock::locked), TryStep::confirmed);
}

TEST(Guard, LogEntries) {
    EXPECT_EQ(lock::aboveLogLine("top.exe"), "잠긴 척 위에 다른 창: top.exe");
    EXPECT_EQ(lock::exposedLogLine("최소화"), "잠긴 척 화면 드러남: 최소화");
    // No entry but a hand-over's own reads as Windows' lock being asked for.
    const std::string above = lock::aboveLogLine("x");
    for (const std::string_view entry : {lock::notificationsShowLogLine, std::string_view(above)})
        EXPECT_EQ(entry.find("Windows 잠금"), std::string_view::npos) << entry;
}

// Only the hot key is turned off; the feature stays as the owner has it. Values as winuser.h
// has them: SKF_STICKYKEYSON, FKF_FILTERKEYSON, HCF_HIGHCONTRASTON and MKF_MOUSEKEYSON are 1,
// SKF_CONFIRMHOTKEY 8, SKF_AVAILABLE 2.
TEST(HotKeys, OnlyTheHotKeyIsTurnedOff) {
    struct Case {
        uint32_t flags;
        std::optional<uint32_t> off;
    } cases[] = {
        {0x7E, 0x7A},       // Windows' default for Sticky Keys: hot key, confirmation, sound...
        {0x4, 0x0},
        {0x5, 0x1},         // the feature on: it stays on
        {0x1, std::nullopt}, // hot key off already: nothing to change
        {0x0, std::nullopt},
        {0xFFFFFFFF, 0xFFFFFFFB},
    };
    for (const Case& c : cases) EXPECT_EQ(lock::hotKeyOff(c.flags), c.off) << c.flags;
}

} // namespace
