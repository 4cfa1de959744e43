#include "store/log.h"
#include <cstdio>
#include "store/files.h"
#include "win/owned.h"

namespace store {

std::wstring logPath() {
    return joinPath(appDir(), L"tesmarin.log");
}

std::string logLine(const LocalTime& t, std::string_view message) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string line = stamp;
    line += "  ";
    line += message;
    line += "\r\n";
    return line;
}

std::string_view logAfterCut(std::string_view content) {
    if (content.size() <= logCutThreshold) return content;
    return content.substr(content.size() - logKeptTail);
}

namespace {

// The tray, a lock and its watcher all log. A cut reads the log and writes its tail back,
// so an entry appended by another process in between would be lost: every process of the
// session takes this mutex around the whole entry.
constexpr wchar_t logMutexName[] = L"Local\\TesmarinLog";
constexpr DWORD logWaitMs = 2000; // a cut takes milliseconds (a second while a reader holds the log)

struct LogTurn {
    win::OwnedHandle mutex{CreateMutexW(nullptr, FALSE, logMutexName)};
    const DWORD wait = mutex.h ? WaitForSingleObject(mutex.h, logWaitMs) : WAIT_FAILED;
    // An abandoned mutex (a writer that died mid-entry) is ours all the same.
    const bool held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    ~LogTurn() {
        if (held) ReleaseMutex(mutex.h);
    }
};

} // namespace

void wlog(std::string_view message) {
    createFolders(appDir());
    const std::wstring path = logPath();
    const LogTurn turn;
    auto size = fileSize(path);
    // Without the turn the entry is still appended, but nothing is cut under another writer.
    if (turn.held && size && *size > logCutThreshold) {
        if (auto content = readWholeFile(path); content && content->size() > logCutThreshold) {
            // A viewer that holds the log without delete sharing refuses the replace every
            // time; rewritten in place instead, the log still stays bounded.
            if (writeFileAtomic(path, logAfterCut(*content)) != ERROR_SUCCESS)
                rewriteInPlace(path, logAfterCut(*content));
        }
    }
    win::OwnedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME st;
    GetLocalTime(&st);
    const std::string line =
        logLine({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond}, message);
    DWORD written = 0;
    WriteFile(file.h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace store
