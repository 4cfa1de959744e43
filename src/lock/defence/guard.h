// The lock's guard: what makes the lock hand over to Windows' own lock while it stays up, and
// the checks that keep its windows whole, as a pure rule; guard_win looks at the desktop and
// acts on its answer. No windows.h here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "lock/defence/handover.h"

namespace lock {

// Who holds the foreground at a look.
enum class Front {
    none,      // no window: Windows' lock, the sign-in screen, the secure desktop
    lock,      // one of the lock's own windows
    starter,   // a window of the program that was in front when the lock started
    assistive, // Windows' own on-screen keyboard, touch keyboard, Magnifier or Narrator
    other,
};

// What one look saw.
struct Sight {
    bool tick = true;      // a tick, else a foreground change seen between ticks
    int64_t nowMs = 0;     // a steady clock
    Front front = Front::none;
    uint64_t window = 0;   // the foreground window, 0 with none
    bool blind = false;    // its process runs above the lock's integrity level, or its token is closed
    bool input = false;    // user input since the last tick
    std::vector<uint64_t> above; // other programs' windows above a lock window, on its monitor
    bool quiet = false;    // a screen saver runs (Windows' own lock is GuardState::windows)
    bool settling = false; // a rebuild is pending or has just run: Windows moves windows itself
    bool exposed = false;  // a lock window was found hidden, minimised, moved, cloaked or elsewhere
    bool uncovered = false; // the set of windows is incomplete: a monitor lies open
};

enum class Cause {
    none,
    foreground, // another window in front after input, not given back; or one the hook is blind to
    above,      // another program's window kept itself above the lock
    exposed,    // a lock window was not whole
    uncovered,  // a monitor without a lock window
};

struct GuardAction {
    bool askForeground = false; // ask for it now; not had by the next tick, the lock hands over
    Cause handOver = Cause::none;
    bool clickFirst = false; // a window the hook is blind to holds the keys: say to click the lock
};

// After Windows was unlocked (or the lock gave up on Windows' lock), whoever is there has
// just signed in: the windows then in front and above are left alone until the lock has held
// the foreground once, or for this long. Else a window left in front would hand over at
// every sign-in.
constexpr int64_t toleranceMs = 60000;
// Once Windows' lock was given up on, while something stays in front or above, a new round is
// asked for no sooner than this after the last one began.
constexpr int64_t roundAgainMs = 60000;
constexpr int64_t aboveAgainMs = 60000;

struct GuardState {
    uint64_t lastWindow = 0;  // the foreground at the last look
    bool asked = false;       // the foreground was asked back after an intrusion
    bool aboveSeen = false;   // a window above at the last tick
    // Windows seen above the lock (and covered again by that tick), with when: one back within
    // aboveAgainMs keeps raising itself, whatever its rhythm.
    std::vector<std::pair<uint64_t, int64_t>> seenAbove;
    int uncoveredTicks = 0;
    WindowsLock windows;      // the hand-over to Windows' lock (handover.h)
    // Left alone after re-arming: collected until adoptUntilMs, kept until toleranceEndsMs.
    std::vector<uint64_t> toleratedFront, toleratedAbove;
    int64_t adoptUntilMs = 0, toleranceEndsMs = 0;
};

// One look: what the lock does about it.
GuardAction look(GuardState& g, const Sight& s);
// Windows was unlocked after its lock was confirmed: the guard hands over again at the next
// intrusion, leaving alone what is there now. Nothing else re-arms it: after the tries ran out
// (gaveUp), whatever stands in front or above is never left alone.
void rearm(GuardState& g, int64_t nowMs);

// Windows' own assistive programs, which draw above every window and are the owner's tools:
// the path must be the system's own copy, not a look-alike of the same name elsewhere. All
// paths as the system gives them, compared without regard to case.
bool assistiveProgram(std::wstring_view path, std::wstring_view windowsFolder, std::wstring_view commonFiles);
// Windows' shell hosts, which draw notifications and flyouts above every window: a click on
// one is input and a foreground change, which the rule watches; their mere showing is not a
// program keeping itself above the lock.
bool shellHost(std::wstring_view path, std::wstring_view windowsFolder);

// The log entries of the guard's hand-overs, beside focusLostLogLine (handover.h).
std::string aboveLogLine(std::string_view executable);
std::string exposedLogLine(std::string_view how);

} // namespace lock
