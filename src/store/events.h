// Events in the Windows Event Log, written beside the text log's lines for administrators'
// tools. Their texts live in the program's message table (src/res/messages.mc); this header
// lists the ids and what each carries. No windows.h here.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace store {

// Stable: administrators filter on these numbers. Grouped by kind, by thousands.
enum class Event : unsigned {
    lockStarted = 1001,    // %1 what started it (lockTrigger)
    lockUnlocked = 1002,   // the right password
    wrongPassword = 1003,  // %1 the wrong passwords so far: the count alone, never what was typed
    lockoutStarted = 1004, // %1 the wrong passwords so far, %2 the seconds it lasts
    handedOver = 1005,     // %1 the cause, as the text log words it
    lockFailed = 1006,     // %1 the system's message
    awakeOn = 2001,        // %1 for how long
    awakeOff = 2002,
    policyApplied = 3001, // %1 the policy's value name, %2 what it set
    policyIgnored = 3002, // %1 the policy's value name, %2 why
};

enum class EventLevel { information, warning, error };

struct EventKind {
    Event id;
    EventLevel level;
    int inserts;
};

constexpr std::array<EventKind, 10> eventKinds{{
    {Event::lockStarted, EventLevel::information, 1},
    {Event::lockUnlocked, EventLevel::information, 0},
    {Event::wrongPassword, EventLevel::warning, 1},
    {Event::lockoutStarted, EventLevel::warning, 2},
    {Event::handedOver, EventLevel::warning, 1},
    {Event::lockFailed, EventLevel::error, 1},
    {Event::awakeOn, EventLevel::information, 1},
    {Event::awakeOff, EventLevel::information, 0},
    {Event::policyApplied, EventLevel::information, 2},
    {Event::policyIgnored, EventLevel::warning, 2},
}};

constexpr const EventKind& kindOf(Event id) {
    for (const EventKind& k : eventKinds)
        if (k.id == id) return k;
    return eventKinds[0]; // unreachable for a listed id
}

// The source name registered by a machine-wide install, and its key under HKLM.
constexpr wchar_t eventSource[] = L"tesmarin";
constexpr wchar_t eventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\tesmarin";

// What started a lock, as event 1001's insert: words for administrators' filters, the same
// in every language.
enum class LockTrigger { icon, hotKey, idle, hotCorner, menu };
std::string_view lockTrigger(LockTrigger t);

// The inserts an event is given: exactly its count, each cut to a length Event Viewer takes
// whole (an event's strings are limited to 31,839 characters in all); missing ones empty.
std::array<std::string, 2> eventInserts(Event id, std::initializer_list<std::string_view> given);
// The test copy's record of an event: "<id> <level> <insert>|<insert>", one line.
std::string eventRecord(Event id, const std::array<std::string, 2>& inserts);

// Writes the event when this PC has the source registered (a machine-wide install), else
// nothing: an event without its text helps no one. Never fails visibly and changes nothing
// else: the caller has already written its log line.
void writeEvent(Event id, std::initializer_list<std::string_view> inserts = {});

} // namespace store
