#include "store/events.h"
#include <windows.h>
#include "messages.h" // windmc's ids, from src/res/messages.mc
#include "win/owned.h"
#include "win/utf.h"

namespace store {

// The message table and this list must agree: a changed id in either stops the build.
static_assert(unsigned(Event::lockStarted) == TM_LOCK_STARTED);
static_assert(unsigned(Event::lockUnlocked) == TM_LOCK_UNLOCKED);
static_assert(unsigned(Event::wrongPassword) == TM_WRONG_PASSWORD);
static_assert(unsigned(Event::lockoutStarted) == TM_LOCKOUT_STARTED);
static_assert(unsigned(Event::handedOver) == TM_HANDED_OVER);
static_assert(unsigned(Event::lockFailed) == TM_LOCK_FAILED);
static_assert(unsigned(Event::awakeOn) == TM_AWAKE_ON);
static_assert(unsigned(Event::awakeOff) == TM_AWAKE_OFF);
static_assert(unsigned(Event::policyApplied) == TM_POLICY_APPLIED);
static_assert(unsigned(Event::policyIgnored) == TM_POLICY_IGNORED);

std::string_view lockTrigger(LockTrigger t) {
    switch (t) {
    case LockTrigger::icon: return "tray icon";
    case LockTrigger::hotKey: return "hot key";
    case LockTrigger::idle: return "idle time";
    case LockTrigger::hotCorner: return "hot corner";
    case LockTrigger::menu: return "tray menu";
    }
    return "unknown";
}

namespace {

// Far below the Event Log's limit for all of an event's strings together.
constexpr size_t maxInsertBytes = 2000;

std::string cutInsert(std::string_view text) {
    if (text.size() <= maxInsertBytes) return std::string(text);
    size_t end = maxInsertBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end; // not mid-character
    return std::string(text.substr(0, end));
}

char levelLetter(EventLevel level) {
    switch (level) {
    case EventLevel::information: return 'I';
    case EventLevel::warning: return 'W';
    case EventLevel::error: return 'E';
    }
    return '?';
}

} // namespace

std::array<std::string, 2> eventInserts(Event id, std::initializer_list<std::string_view> given) {
    std::array<std::string, 2> inserts;
    int i = 0;
    for (std::string_view text : given) {
        if (i >= kindOf(id).inserts) break;
        inserts[i++] = cutInsert(text);
    }
    return inserts;
}

std::string eventRecord(Event id, const std::array<std::string, 2>& inserts) {
    const EventKind& kind = kindOf(id);
    std::string line = std::to_string(unsigned(id)) + ' ' + levelLetter(kind.level) + ' ';
    for (int i = 0; i < kind.inserts; ++i) {
        if (i) line += '|';
        line += inserts[i];
    }
    return line;
}

namespace {

// Only a machine-wide install registers the source (that needs an administrator); users may
// read the key.
bool sourceRegistered() {
    return RegGetValueW(HKEY_LOCAL_MACHINE, eventSourceKey, L"EventMessageFile",
                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

#ifdef TESMARIN_SEAM_EVENTS
// The test copy: each event a line in the file TESMARIN_SEAM_EVENTS names, in place of the
// Event Log, which Wine keeps nowhere a test can read.
void report(Event id, const std::array<std::string, 2>& inserts) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_SEAM_EVENTS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const win::OwnedHandle file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return;
    const std::string line = eventRecord(id, inserts) + "\r\n";
    DWORD written = 0;
    WriteFile(file.h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
#else
WORD eventType(EventLevel level) {
    switch (level) {
    case EventLevel::information: return EVENTLOG_INFORMATION_TYPE;
    case EventLevel::warning: return EVENTLOG_WARNING_TYPE;
    case EventLevel::error: return EVENTLOG_ERROR_TYPE;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

// advapi32 is imported already, for the registry: the event calls need no lookup.
void deregisterSource(HANDLE source) {
    DeregisterEventSource(source);
}

void report(Event id, const std::array<std::string, 2>& inserts) {
    const EventKind& kind = kindOf(id);
    std::array<std::wstring, 2> wide;
    std::array<LPCWSTR, 2> strings{};
    for (int i = 0; i < kind.inserts; ++i) {
        wide[i] = win::u16(inserts[i]).value_or(L"?");
        strings[i] = wide[i].c_str();
    }
    // Opened for each event: events are rare, and a process then holds nothing of the log.
    const win::Owned<HANDLE, deregisterSource> source(RegisterEventSourceW(nullptr, eventSource));
    if (!source) return;
    ReportEventW(source.h, eventType(kind.level), 0, unsigned(id), nullptr, static_cast<WORD>(kind.inserts), 0,
                kind.inserts ? strings.data() : nullptr, nullptr);
}
#endif

} // namespace

void writeEvent(Event id, std::initializer_list<std::string_view> inserts) {
    // Nothing here may change what the caller does next: no exception leaves, no error shows.
    try {
        if (!sourceRegistered()) return;
        report(id, eventInserts(id, inserts));
    } catch (...) {
    }
}

} // namespace store
