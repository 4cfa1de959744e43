// Policies an administrator sets under SOFTWARE\Policies\Tesmarin (Group Policy, Intune), and
// Windows' own limit on an idle session: the one list of names, types and ranges, what a
// registry value read means, and the settings as a policy leaves them. No windows.h here;
// policy_win reads the registry.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "store/lockmessage.h"
#include "store/settings.h"

namespace store {

// What is in force: each value as the machine's key gives it, else the user's, else none.
struct Policies {
    std::optional<uint32_t> lockWhenIdleMinutes;      // the idle lock is on, at this many minutes
    std::optional<uint32_t> allowStayAwake;           // 0: stay awake is not offered
    std::optional<uint32_t> stayAwakeMaxMinutes;      // a run ends after at most this long
    std::optional<uint32_t> handOverAfterMinutes;     // a fake lock this long up hands over
    std::optional<uint32_t> lockWindowsOnNotification; // the setting's value, fixed
    std::optional<std::string> lockMessage;            // UTF-8, after the message's text rules
    bool operator==(const Policies&) const = default;
};

// This process's copy: none until readPolicies (policy_win).
extern Policies policies;

// One policy: a REG_DWORD from min to max (number), or a REG_SZ of at most max UTF-16 units
// (text, the lock's message: its text rules, then cut to max).
struct PolicyRule {
    std::string_view name;
    std::optional<uint32_t> Policies::*number;
    std::optional<std::string> Policies::*text;
    uint32_t min, max;
};
// The list the program reads, written once: the templates' test reads it from the program
// (tests/templates).
inline constexpr PolicyRule policyRules[] = {
    {"LockWhenIdleMinutes", &Policies::lockWhenIdleMinutes, nullptr, 1, 1440},
    {"AllowStayAwake", &Policies::allowStayAwake, nullptr, 0, 1},
    {"StayAwakeMaxMinutes", &Policies::stayAwakeMaxMinutes, nullptr, 1, 1440},
    {"HandOverAfterMinutes", &Policies::handOverAfterMinutes, nullptr, 1, 1440},
    {"LockWindowsOnNotification", &Policies::lockWindowsOnNotification, nullptr, 0, 1},
    {"LockMessage", nullptr, &Policies::lockMessage, 0, uint32_t{policyMessageLimit}},
};
// Below HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER.
inline constexpr std::string_view policyKey = "SOFTWARE\\Policies\\Tesmarin";

// Registry value types, as winnt.h numbers them.
constexpr uint32_t regSz = 1, regDword = 4;

// A value as the registry holds it: its type and its bytes (UTF-16LE for a string, however
// long, terminated or not).
struct RegistryValue {
    uint32_t type = 0;
    std::string bytes;
    bool tooLarge = false; // larger than the glue reads (maxPolicyBytes): its bytes are not there
};
constexpr size_t maxPolicyBytes = 1 << 20;

enum class Hive { machine, user };
// A value ignored or cut: the text log's entry, and the Event Log's inserts.
struct PolicyProblem {
    std::string logLine;
    std::string name;   // the value's name
    std::string reason; // the key and why, in English, for administrators' filters
    bool ignored = true; // false: cut, and taken
    bool operator==(const PolicyProblem&) const = default;
};
struct PolicyRead {
    Policies policies;
    std::vector<PolicyProblem> problems;
};
// Every rule, value by value: the machine's value when it is usable, else the user's. A value
// of the wrong type or out of range counts as absent; an empty string too.
template <class ValueOf> PolicyRead readPolicyValues(ValueOf valueOf);
// One hive's value for one rule, into the read.
void takeValue(PolicyRead& read, const PolicyRule& rule, Hive hive, const std::optional<RegistryValue>& value);

// The log's entries. Problems are written once per change: the same problem read again is not.
std::string ignoredLogLine(Hive hive, std::string_view name, std::string_view why);
std::string cutLogLine(Hive hive, std::string_view name, uint32_t limit);
// "LockWhenIdleMinutes=10 AllowStayAwake=0 LockMessage="..."", in the list's order; empty with none.
std::string policiesText(const Policies& p);
// One rule's value as policiesText writes it ("45", "\"Locked by IT\""); empty when not set.
std::string policyValueText(const Policies& p, const PolicyRule& rule);
std::string appliedLogLine(const Policies& p);

// The settings as the program acts on them: the user's, with what a policy fixes instead.
// The settings file keeps the user's own.
traySettingsRecord withPolicies(traySettingsRecord s, const Policies& p);

// Windows' "Interactive logon: Machine inactivity limit" (InactivityTimeoutSecs, a REG_DWORD)
// and a policy's password-protected screen saver (ScreenSaverIsSecure "1" with
// ScreenSaveTimeOut, strings of decimal digits): the shorter of the two in seconds, 0 for
// none. A value that is not a number, or 0, is no limit; a REG_SZ of digits counts for the
// inactivity limit too, so that a mistyped value still locks.
int64_t windowsLockLimit(const std::optional<RegistryValue>& inactivityTimeoutSecs,
                         const std::optional<RegistryValue>& screenSaverIsSecure,
                         const std::optional<RegistryValue>& screenSaveTimeOut);

template <class ValueOf> PolicyRead readPolicyValues(ValueOf valueOf) {
    PolicyRead read;
    for (const PolicyRule& rule : policyRules) {
        takeValue(read, rule, Hive::machine, valueOf(Hive::machine, rule.name));
        takeValue(read, rule, Hive::user, valueOf(Hive::user, rule.name));
    }
    return read;
}

} // namespace store
