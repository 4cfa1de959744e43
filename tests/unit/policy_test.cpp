#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include "store/policy.h"

namespace {

using store::Hive;
using store::RegistryValue;

RegistryValue raw(uint32_t type, std::string bytes, bool tooLarge = false) {
    RegistryValue v;
    v.type = type;
    v.bytes = std::move(bytes);
    v.tooLarge = tooLarge;
    return v;
}
RegistryValue dword(uint32_t n) {
    return raw(store::regDword, std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)});
}
// UTF-16LE bytes of the units, without a terminating NUL unless they hold one.
RegistryValue sz(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) bytes += {char(u & 0xFF), char(u >> 8)};
    return raw(store::regSz, bytes);
}

using Values = std::map<std::pair<Hive, std::string>, RegistryValue>;
store::PolicyRead readFrom(const Values& values) {
    return store::readPolicyValues([&](Hive hive, std::string_view name) -> std::optional<RegistryValue> {
        const auto v = values.find({hive, std::string(name)});
        return v == values.end() ? std::nullopt : std::optional(v->second);
    });
}

constexpr Hive M = Hive::machine, U = Hive::user;

TEST(Policies, EachValueOfTheRightTypeAndRangeIsTakenTheMachinesFirst) {
    const store::PolicyRead read = readFrom({
        {{M, "LockWhenIdleMinutes"}, dword(45)},
        {{U, "LockWhenIdleMinutes"}, dword(10)},   // the machine's wins
        {{U, "AllowStayAwake"}, dword(0)},         // the user's, where the machine sets none
        {{M, "StayAwakeMaxMinutes"}, sz(u"30")},   // the wrong type counts as absent...
        {{U, "StayAwakeMaxMinutes"}, dword(1440)}, // ...so the user's is taken
        {{M, "HandOverAfterMinutes"}, dword(0)},   // below the range
        {{U, "HandOverAfterMinutes"}, dword(1441)}, // above it
        {{M, "LockWindowsOnNotification"}, dword(1)},
        {{M, "LockMessage"}, sz(u"Locked by IT")},
    });
    store::Policies expected;
    expected.lockWhenIdleMinutes = 45;
    expected.allowStayAwake = 0;
    expected.stayAwakeMaxMinutes = 1440;
    expected.lockWindowsOnNotification = 1;
    expected.lockMessage = "Locked by IT";
    EXPECT_EQ(store::policiesText(read.policies), store::policiesText(expected));
    EXPECT_TRUE(read.policies == expected);
    // The log's words, and the Event Log's inserts in English.
    EXPECT_EQ(read.problems,
              (std::vector<store::PolicyProblem>{
                  {"정책 무시됨, REG_DWORD가 아님: HKLM\\SOFTWARE\\Policies\\Tesmarin\\StayAwakeMaxMinutes",
                   "StayAwakeMaxMinutes", "HKLM: not a REG_DWORD"},
                  {"정책 무시됨, 범위(1–1440) 밖의 값 0: HKLM\\SOFTWARE\\Policies\\Tesmarin\\HandOverAfterMinutes",
                   "HandOverAfterMinutes", "HKLM: 0 is outside 1–1440"},
                  {"정책 무시됨, 범위(1–1440) 밖의 값 1441: HKCU\\SOFTWARE\\Policies\\Tesmarin\\HandOverAfterMinutes",
                   "HandOverAfterMinutes", "HKCU: 1441 is outside 1–1440"},
              }));
    EXPECT_EQ(store::appliedLogLine(read.policies),
              "정책 적용: LockWhenIdleMinutes=45 AllowStayAwake=0 StayAwakeMaxMinutes=1440 "
              "LockWindowsOnNotification=1 LockMessage=\"Locked by IT\"");
    EXPECT_EQ(store::appliedLogLine({}), "정책 적용: 없음");
}

TEST(Policies, ANumberIsAFourByteDwordWithinItsRange) {
    const struct {
        RegistryValue value;
        std::optional<uint32_t> taken;
    } cases[] = {
        {dword(1), 1},
        {dword(0), 0u},
        {dword(2), std::nullopt},
        {dword(0xFFFFFFFF), std::nullopt},
        {raw(store::regDword, "\x01\x00\x00"), std::nullopt},            // three bytes
        {raw(store::regDword, std::string("\x01\0\0\0\0", 5)), std::nullopt}, // five
        {raw(11, std::string("\x01\0\0\0\0\0\0\0", 8)), std::nullopt},    // REG_QWORD
        {raw(3, std::string("\x01\0\0\0", 4)), std::nullopt},             // REG_BINARY
        {sz(u"1"), std::nullopt},
        {raw(store::regDword, "", true), std::nullopt},                   // too large to read
    };
    for (const auto& c : cases) {
        const store::PolicyRead read = readFrom({{{U, "AllowStayAwake"}, c.value}});
        EXPECT_EQ(read.policies.allowStayAwake, c.taken) << c.value.type << " " << c.value.bytes.size();
        EXPECT_EQ(read.problems.size(), c.taken ? 0u : 1u);
    }
}

TEST(Policies, TheMessageIsCutAtTwoHundredUnitsNeverInsideASurrogatePair) {
    const std::u16string a199(199, u'a'), a200(200, u'a');
    const struct {
        const char* what;
        RegistryValue value;
        std::optional<std::string> message;
        bool cut;
    } cases[] = {
        {"terminated", sz(std::u16string(u"Hello\0", 6)), "Hello", false},
        {"unterminated", sz(u"Hello"), "Hello", false},
        {"an odd last byte", raw(store::regSz, std::string("H\0i\0!", 5)), "Hi", false},
        {"a NUL inside ends it", sz(std::u16string(u"Hi\0there", 8)), "Hi", false},
        {"Korean", sz(u"잠김"), "잠김", false},
        {"a pair whole", sz(u"\U0001F512"), "\U0001F512", false},
        {"a lone high surrogate", sz(u"a\xD83D"), "a\uFFFD", false},
        {"two hundred", sz(a200), std::string(200, 'a'), false},
        {"one more", sz(a200 + u"b"), std::string(200, 'a'), true},
        {"a pair across the limit", sz(a199 + u"\U0001F512"), std::string(199, 'a'), true},
        {"a pair at the limit", sz(std::u16string(198, u'a') + u"\U0001F512b"), std::string(198, 'a') + "\U0001F512", true},
        {"a megabyte", sz(std::u16string(store::maxPolicyBytes / 2, u'x')), std::string(200, 'x'), true},
        {"empty", sz(u""), std::nullopt, false},
        {"too large to read", raw(store::regSz, "", true), std::nullopt, false},
        {"REG_EXPAND_SZ", raw(2, sz(u"Hello").bytes), std::nullopt, false},
        {"REG_MULTI_SZ", raw(7, sz(std::u16string(u"Hello\0\0", 7)).bytes), std::nullopt, false},
        {"REG_DWORD", dword(1), std::nullopt, false},
        // The message's text rules, before the limit.
        {"the text rules", sz(u" \u202EIT\tsays\r\nhi\x07 "), "IT says hi", false},
        {"nothing left: none", sz(u" \t\r\n\u2066 "), std::nullopt, false},
        {"cut after the rules", sz(u"\r\n" + a200 + u"b"), std::string(200, 'a'), true},
    };
    for (const auto& c : cases) {
        const store::PolicyRead read = readFrom({{{M, "LockMessage"}, c.value}});
        EXPECT_EQ(read.policies.lockMessage, c.message) << c.what;
        const std::string cut = "정책 잘림, 200자까지: HKLM\\SOFTWARE\\Policies\\Tesmarin\\LockMessage";
        EXPECT_EQ(!read.problems.empty() && read.problems[0].logLine == cut, c.cut) << c.what;
        if (c.cut) {
            EXPECT_EQ(read.problems[0].reason, "HKLM: cut to 200 characters");
            EXPECT_FALSE(read.problems[0].ignored) << "a cut message is still taken";
        }
    }
    // A machine's value with nothing left leaves the user's in force.
    EXPECT_EQ(readFrom({{{M, "LockMessage"}, sz(u"   ")}, {{U, "LockMessage"}, sz(u"Back soon")}}).policies.lockMessage,
              "Back soon");
    // In the log and the report it stays one line.
    store::Policies p;
    p.lockMessage = "two\r\nlines";
    EXPECT_EQ(store::policiesText(p), "LockMessage=\"two  lines\"");
}

TEST(Policies, TheSettingsTakeWhatAPolicyFixes) {
    store::traySettingsRecord own;
    own.IdleMinutes = 5;
    own.LockOnNotification = true;
    own.LockMessage = "Back at 3 pm";
    EXPECT_EQ(store::settingsJson(store::withPolicies(own, {})), store::settingsJson(own));
    store::Policies p;
    p.lockWhenIdleMinutes = 45;
    p.lockWindowsOnNotification = 0;
    p.lockMessage = "Property of Example Ltd.";
    store::traySettingsRecord fixed = own;
    fixed.IdleMinutes = 45;
    fixed.LockOnNotification = false;
    fixed.LockMessage = "Property of Example Ltd.";
    EXPECT_EQ(store::settingsJson(store::withPolicies(own, p)), store::settingsJson(fixed));
}

TEST(Policies, WindowsLockLimitFromTheInactivityLimitOrASecureScreenSaver) {
    const std::optional<RegistryValue> none;
    const struct {
        const char* what;
        std::optional<RegistryValue> inactivity, secure, timeOut;
        int64_t seconds;
    } cases[] = {
        {"nothing set", none, none, none, 0},
        {"the inactivity limit", dword(600), none, none, 600},
        {"an inactivity limit of 0", dword(0), none, none, 0},
        {"an inactivity limit in a string", sz(u"900"), none, none, 900},
        {"an inactivity limit that is no number", sz(u"abc"), none, none, 0},
        {"a secure screen saver", none, sz(u"1"), sz(u"300"), 300},
        {"terminated strings", none, sz(std::u16string(u"1\0", 2)), sz(std::u16string(u"300\0", 4)), 300},
        {"a time-out that is no number", none, sz(u"1"), sz(u"abc"), 0},
        {"a time-out of 0", none, sz(u"1"), sz(u"0"), 0},
        {"a time-out with a sign", none, sz(u"1"), sz(u"+300"), 0},
        {"a time-out as a DWORD", none, sz(u"1"), dword(300), 0},
        {"a screen saver that is not secure", none, sz(u"0"), sz(u"300"), 0},
        {"secure without a time-out", none, sz(u"1"), none, 0},
        {"the shorter of both", dword(600), sz(u"1"), sz(u"300"), 300},
        {"the shorter of both, the other way", dword(120), sz(u"1"), sz(u"300"), 120},
        {"one of them no limit", dword(0), sz(u"1"), sz(u"300"), 300},
        {"ten digits", none, sz(u"1"), sz(u"1234567890"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(store::windowsLockLimit(c.inactivity, c.secure, c.timeOut), c.seconds) << c.what;
}

} // namespace
