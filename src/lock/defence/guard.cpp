#include "lock/defence/guard.h"
#include <algorithm>
#include <cwctype>

namespace lock {

namespace {

bool contains(const std::vector<uint64_t>& list, uint64_t w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Right after re-arming, the windows that come to the front or stand above are the ones the
// owner left there; collected for this long, as the sign-in screen hands over to them.
constexpr int64_t adoptMs = 3000;

} // namespace

GuardAction look(GuardState& g, const Sight& s) {
    GuardAction a;
    if (s.quiet || g.windows.phase == Phase::locked) {
        g.lastWindow = s.window;
        g.asked = g.aboveSeen = false;
        g.seenAbove.clear();
        g.uncoveredTicks = 0;
        return a;
    }
    const bool tolerating = s.nowMs < g.toleranceEndsMs;
    if (tolerating && s.nowMs < g.adoptUntilMs) {
        if (s.front != Front::none && s.front != Front::lock && !contains(g.toleratedFront, s.window))
            g.toleratedFront.push_back(s.window);
        if (s.tick)
            for (const uint64_t w : s.above)
                if (!contains(g.toleratedAbove, w)) g.toleratedAbove.push_back(w);
    }
    // Once the lock holds the foreground, the hook sees every key again: a window coming back
    // to the front is judged like any other. A window above stays above whoever is in front.
    if (s.front == Front::lock || !tolerating) {
        g.toleratedFront.clear();
        g.adoptUntilMs = 0;
    }
    if (!tolerating) g.toleratedAbove.clear();
    const bool frontTolerated = s.window != 0 && contains(g.toleratedFront, s.window);

    if (g.windows.phase == Phase::asking) { // nothing new until Windows' lock is settled
        g.lastWindow = s.window;
        return a;
    }
    const bool program = s.front == Front::other || s.front == Front::starter || s.front == Front::assistive;
    if (g.windows.phase == Phase::gaveUp) {
        // The lock is the only barrier: what stands in front or above, the cause of the
        // hand-over or anything after it, is never left alone, until Windows' lock is confirmed
        // and then unlocked (rearm). The lock holding the foreground a while ends nothing: a
        // window that takes it back the moment after would otherwise be adopted.
        g.toleratedFront.clear();
        g.toleratedAbove.clear();
        const bool front = s.front == Front::other || s.front == Front::starter;
        const bool above = s.tick && !s.above.empty();
        g.lastWindow = s.window;
        if (!front && !above) return a;
        a.askForeground = front;
        a.clickFirst = s.blind && program;
        if (s.nowMs - g.windows.roundMs >= roundAgainMs) {
            a.handOver = front ? Cause::foreground : Cause::above;
            a.askForeground = false;
            startRound(g.windows, s.nowMs);
        }
        return a;
    }

    Cause cause = Cause::none;
    if (s.tick) g.uncoveredTicks = s.uncovered ? g.uncoveredTicks + 1 : 0;
    if (s.tick && s.exposed && !s.settling)
        cause = Cause::exposed;
    else if (g.uncoveredTicks >= 2)
        cause = Cause::uncovered;

    // The hook never sees the keys typed into a window of a higher integrity level: whatever
    // is typed "into the lock" would reach it.
    if (cause == Cause::none && s.blind && program) {
        if (frontTolerated)
            a.clickFirst = true;
        else
            cause = Cause::foreground;
    }

    if (cause == Cause::none) {
        if (g.asked && s.tick) {
            g.asked = false;
            if (s.front == Front::other && !frontTolerated) cause = Cause::foreground;
        } else if (!g.asked && s.window != g.lastWindow && s.input && s.front == Front::other && !frontTolerated) {
            // A window that comes to the front after input was brought there by the user (a
            // gesture, a click, a shell screen), not by the program that was in front.
            a.askForeground = true;
            g.asked = true;
        }
    }
    if (s.front == Front::lock) g.asked = false;

    if (s.tick) {
        // A one-off pop-up is covered again by the tick that saw it; one seen again within a
        // minute, or windows above at two ticks in a row, keep raising themselves.
        std::erase_if(g.seenAbove, [&](const auto& w) { return s.nowMs - w.second > aboveAgainMs; });
        bool above = false, again = false;
        for (const uint64_t w : s.above) {
            if (contains(g.toleratedAbove, w)) continue;
            above = true;
            const auto seen = std::find_if(g.seenAbove.begin(), g.seenAbove.end(), [w](const auto& e) { return e.first == w; });
            if (seen != g.seenAbove.end())
                again = true;
            else
                g.seenAbove.emplace_back(w, s.nowMs);
        }
        if (cause == Cause::none && above && (g.aboveSeen || again)) cause = Cause::above;
        g.aboveSeen = above;
    }
    g.lastWindow = s.window;

    if (cause != Cause::none) {
        a.handOver = cause;
        a.askForeground = false;
        startRound(g.windows, s.nowMs);
        g.asked = g.aboveSeen = false;
        g.seenAbove.clear();
        g.uncoveredTicks = 0;
    }
    return a;
}

void rearm(GuardState& g, int64_t nowMs) {
    g.windows.phase = Phase::armed;
    g.asked = g.aboveSeen = false;
    g.seenAbove.clear();
    g.uncoveredTicks = 0;
    g.toleratedFront.clear();
    g.toleratedAbove.clear();
    g.adoptUntilMs = nowMs + adoptMs;
    g.toleranceEndsMs = nowMs + toleranceMs;
}

namespace {

bool samePath(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

std::wstring joined(std::wstring_view folder, std::wstring_view rest) {
    std::wstring path(folder);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path + L'\\' + std::wstring(rest);
}

bool oneOf(std::wstring_view path, std::wstring_view folder, std::initializer_list<const wchar_t*> names) {
    if (path.empty() || folder.empty()) return false;
    for (const wchar_t* name : names)
        if (samePath(path, joined(folder, name))) return true;
    return false;
}

} // namespace

bool assistiveProgram(std::wstring_view path, std::wstring_view windowsFolder, std::wstring_view commonFiles) {
    return oneOf(path, windowsFolder,
                 {L"System32\\osk.exe", L"System32\\Magnify.exe", L"System32\\Narrator.exe",
                  L"SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\TextInputHost.exe"}) ||
           oneOf(path, commonFiles, {L"microsoft shared\\ink\\TabTip.exe"});
}

bool shellHost(std::wstring_view path, std::wstring_view windowsFolder) {
    return oneOf(path, windowsFolder,
                 {L"explorer.exe", L"SystemApps\\ShellExperienceHost_cw5n1h2txyewy\\ShellExperienceHost.exe",
                  L"System32\\ShellHost.exe"});
}

std::string aboveLogLine(std::string_view executable) {
    return "잠긴 척 위에 다른 창: " + std::string(executable);
}

std::string exposedLogLine(std::string_view how) {
    return "잠긴 척 화면 드러남: " + std::string(how);
}

} // namespace lock
