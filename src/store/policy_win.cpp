#include "store/policy_win.h"
#include <algorithm>
#include <string>
#include <vector>
#include "store/events.h"
#include "store/log.h"
#include "store/policy.h"
#include "win/owned.h"
#include "win/utf.h"

namespace store {

namespace {

std::optional<RegistryValue> valueIn(HKEY key, const wchar_t* name) {
    if (!key) return std::nullopt;
    // A value that grows between the size and the read is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        RegistryValue v;
        v.type = type;
        if (size > maxPolicyBytes) {
            v.tooLarge = true;
            return v;
        }
        v.bytes.resize(size);
        DWORD got = size;
        const LSTATUS read =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v.bytes.data()), &got);
        if (read == ERROR_MORE_DATA) continue;
        if (read != ERROR_SUCCESS) return std::nullopt;
        v.type = type;
        v.bytes.resize(std::min<DWORD>(got, size));
        return v;
    }
    return std::nullopt;
}

win::OwnedKey openKey(HKEY root, const wchar_t* path, REGSAM access) {
    HKEY key = nullptr;
    return win::OwnedKey(RegOpenKeyExW(root, path, 0, access, &key) == ERROR_SUCCESS ? key : nullptr);
}

std::optional<RegistryValue> valueAt(HKEY root, const wchar_t* path, const wchar_t* name) {
    const win::OwnedKey key = openKey(root, path, KEY_QUERY_VALUE);
    return valueIn(key.h, name);
}

const std::wstring& policyPath() {
    static const std::wstring path = *win::u16(policyKey);
    return path;
}

// What the last read found wrong, so that each problem is written once while it stays.
std::vector<PolicyProblem> problemsSeen;

#ifndef TESMARIN_SEAM_NO_POLICY_WATCH
// The policy key, then the keys it would be made under: the nearest one there is is watched.
const wchar_t* const watchPaths[] = {L"SOFTWARE\\Policies\\Tesmarin", L"SOFTWARE\\Policies", L"SOFTWARE"};
constexpr DWORD retryMs = 2000;

struct HiveWatch {
    HKEY root = nullptr;
    int level = -1; // the watched key's place in watchPaths; -1: none could be opened
    bool armed = false;
    win::OwnedKey key, parent; // parent: SOFTWARE\Policies while the policy key exists, for its removal
    // Manual-reset, so that every one signalled is seen after a wait that returns on the first.
    win::OwnedHandle keyEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    win::OwnedHandle parentEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

int levelNow(HKEY root) {
    for (int i = 0; i < int(std::size(watchPaths)); ++i)
        if (openKey(root, watchPaths[i], KEY_NOTIFY)) return i;
    return -1;
}

bool notify(const win::OwnedKey& key, const win::OwnedHandle& event) {
    return key && event &&
           RegNotifyChangeKeyValue(key.h, FALSE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event.h,
                                   TRUE) == ERROR_SUCCESS;
}

// Watches the hive again; keys are opened anew only when the policy key came or went, since
// a closed key may signal its event once more.
void arm(HiveWatch& w) {
    const int level = levelNow(w.root);
    if (level != w.level || !w.armed) {
        w.key.reset();
        w.parent.reset();
        w.level = level;
        if (level >= 0) w.key = openKey(w.root, watchPaths[level], KEY_NOTIFY);
        if (level == 0) w.parent = openKey(w.root, watchPaths[1], KEY_NOTIFY);
    }
    ResetEvent(w.keyEvent.h);
    ResetEvent(w.parentEvent.h);
    w.armed = notify(w.key, w.keyEvent) && (w.level != 0 || notify(w.parent, w.parentEvent));
}

bool signalled(const win::OwnedHandle& event) {
    return event && WaitForSingleObject(event.h, 0) == WAIT_OBJECT_0;
}

// Where the watch tells of a change; set once, before its thread starts.
HWND watchWindow = nullptr;
UINT watchMessage = 0;

DWORD WINAPI watchThread(void*) {
    HiveWatch hives[2];
    hives[0].root = HKEY_LOCAL_MACHINE;
    hives[1].root = HKEY_CURRENT_USER;
    for (HiveWatch& w : hives) arm(w);
    // The values were read before the watch was armed: a change in between is read now.
    PostMessageW(watchWindow, watchMessage, 0, 0);
    for (;;) {
        const HANDLE events[] = {hives[0].keyEvent.h, hives[0].parentEvent.h, hives[1].keyEvent.h,
                                 hives[1].parentEvent.h};
        const bool allArmed = hives[0].armed && hives[1].armed;
        // A watch that could not be armed is tried again, and the values read meanwhile.
        if (WaitForMultipleObjects(4, events, FALSE, allArmed ? INFINITE : retryMs) == WAIT_FAILED) Sleep(retryMs);
        bool changed = false;
        for (HiveWatch& w : hives) {
            const bool fired = signalled(w.keyEvent) || signalled(w.parentEvent);
            if (!fired && w.armed) continue;
            changed = true;
            arm(w);
        }
        // After the watch is armed again: a change from here on signals anew, and the read that
        // the message brings sees every change before.
        if (changed) PostMessageW(watchWindow, watchMessage, 0, 0);
    }
}
#endif

} // namespace

bool readPolicies(bool log) {
    const win::OwnedKey machine = openKey(HKEY_LOCAL_MACHINE, policyPath().c_str(), KEY_QUERY_VALUE);
    const win::OwnedKey user = openKey(HKEY_CURRENT_USER, policyPath().c_str(), KEY_QUERY_VALUE);
    const PolicyRead read = readPolicyValues([&](Hive hive, std::string_view name) {
        const auto wide = win::u16(name);
        return valueIn(hive == Hive::machine ? machine.h : user.h, wide->c_str());
    });
    if (log)
        for (const PolicyProblem& problem : read.problems) {
            if (std::find(problemsSeen.begin(), problemsSeen.end(), problem) != problemsSeen.end()) continue;
            wlog(problem.logLine);
            // A cut value is still applied: its event is the one that says so, below.
            if (problem.ignored) writeEvent(Event::policyIgnored, {problem.name, problem.reason});
        }
    problemsSeen = read.problems;
    if (read.policies == policies) return false;
    const Policies before = policies;
    policies = read.policies;
    if (log) {
        wlog(appliedLogLine(policies));
        // One event per value that changed, so that a filter on a value's name sees its history.
        for (const PolicyRule& rule : policyRules) {
            const std::string now = policyValueText(policies, rule);
            if (now == policyValueText(before, rule)) continue;
            writeEvent(Event::policyApplied, {rule.name, now.empty() ? std::string_view("not set") : now});
        }
    }
    return true;
}

int64_t readWindowsLockLimit() {
    constexpr wchar_t system[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    constexpr wchar_t desktop[] = L"Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop";
    return windowsLockLimit(valueAt(HKEY_LOCAL_MACHINE, system, L"InactivityTimeoutSecs"),
                            valueAt(HKEY_CURRENT_USER, desktop, L"ScreenSaverIsSecure"),
                            valueAt(HKEY_CURRENT_USER, desktop, L"ScreenSaveTimeOut"));
}

void watchPolicies([[maybe_unused]] HWND window, [[maybe_unused]] UINT message) {
#ifndef TESMARIN_SEAM_NO_POLICY_WATCH
    if (watchWindow) return; // one watch a process
    watchWindow = window;
    watchMessage = message;
    // Lives for the process, with its keys and events. Without it, Group Policy's broadcast
    // still reaches the window.
    const win::OwnedHandle thread(CreateThread(nullptr, 0, watchThread, nullptr, 0, nullptr));
#endif
}

bool isPolicyBroadcast(LPARAM lParam) {
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    return text && CompareStringOrdinal(text, -1, L"Policy", -1, TRUE) == CSTR_EQUAL;
}

} // namespace store
