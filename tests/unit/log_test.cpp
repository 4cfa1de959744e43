#include "store_fixture.h"
#include "store/files.h"
#include "store/log.h"
#include "win/owned.h"
#include <regex>
#include <vector>

namespace {

TEST(LogFormat, LineAndCut) {
    EXPECT_EQ(store::logLine({2025, 3, 7, 9, 5, 1},
                             "\xED\x8A\xB8\xEB\xA0\x88\xEC\x9D\xB4 \xEC\x8B\x9C\xEC\x9E\x91"),
              "2025-03-07 09:05:01  \xED\x8A\xB8\xEB\xA0\x88\xEC\x9D\xB4 \xEC\x8B\x9C\xEC\x9E\x91\r\n");
    EXPECT_EQ(store::logLine({2026, 12, 31, 23, 59, 59}, ""), "2026-12-31 23:59:59  \r\n");

    std::string exact(300000, 'a');
    EXPECT_EQ(store::logAfterCut(exact).size(), 300000u);
    std::string over = std::string(150001, 'x') + std::string(150000, 'y');
    EXPECT_EQ(store::logAfterCut(over), std::string(150000, 'y'));
}

using LogFile = StoreFixture;

const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  (.*)\r\n)");

TEST_F(LogFile, FirstEntryCreatesFolderAndOneLine) {
    store::wlog("\xEC\x9E\xA0\xEA\xB8\xB4 \xEC\xB2\x99 \xEC\x8B\x9C\xEC\x9E\x91"); // 잠긴 척 시작
    auto content = store::readWholeFile(file(L"tesmarin.log"));
    ASSERT_TRUE(content);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*content, m, entry)) << *content;
    EXPECT_EQ(m[1], "\xEC\x9E\xA0\xEA\xB8\xB4 \xEC\xB2\x99 \xEC\x8B\x9C\xEC\x9E\x91");
    store::wlog("second");
    content = store::readWholeFile(file(L"tesmarin.log"));
    EXPECT_EQ(content->substr(content->size() - 10), "  second\r\n");
}

TEST_F(LogFile, CutOnlyAbove300000Bytes) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::wstring path = file(L"tesmarin.log");
    const std::string line = "  next\r\n";

    ASSERT_EQ(store::writeFileAtomic(path, std::string(300000, 'a')), 0u);
    store::wlog("next");
    auto content = store::readWholeFile(path);
    ASSERT_EQ(content->size(), 300000u + 19 + line.size());
    EXPECT_EQ(content->substr(0, 300000), std::string(300000, 'a'));

    std::string big = std::string(150001, 'a') + std::string(150000, 'b');
    ASSERT_EQ(store::writeFileAtomic(path, big), 0u);
    store::wlog("next");
    content = store::readWholeFile(path);
    ASSERT_EQ(content->size(), 150000u + 19 + line.size());
    EXPECT_EQ(content->substr(0, 150000), std::string(150000, 'b'));
    EXPECT_EQ(content->substr(150000 + 19), line);
}

TEST_F(LogFile, UnwritableLogIsSilent) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::wstring path = file(L"tesmarin.log");
    store::writeFileAtomic(path, "old\r\n");
    // Held open by another program without sharing (a read-only attribute does not stop
    // root under Wine, so this stands in for a log that cannot be opened).
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    store::wlog("ignored");
    CloseHandle(held);
    EXPECT_EQ(store::readWholeFile(path), "old\r\n");
    DeleteFileW(path.c_str());

    CreateDirectoryW(path.c_str(), nullptr);
    store::wlog("ignored");
    EXPECT_FALSE(store::fileSize(path));
}

TEST_F(LogFile, StaysBoundedWhileAViewerHoldsIt) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::wstring path = file(L"tesmarin.log");
    ASSERT_EQ(store::writeFileAtomic(path, std::string(150001, 'a') + std::string(150000, 'b')), 0u);
    // How a viewer or editor holds a file: reading, sharing reads and writes, not deletion.
    HANDLE viewer = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    ASSERT_NE(store::writeFileAtomic(path, "x"), 0u)
        << "the replace is not refused here: no fallback is shown";
    store::wlog("next");
    CloseHandle(viewer);
    const auto content = store::readWholeFile(path);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 150000u + 19 + 8);
    EXPECT_EQ(content->substr(0, 150000), std::string(150000, 'b'));
    EXPECT_EQ(content->substr(150000 + 19), "  next\r\n");
}

// The tray, a lock and its watcher log from processes of their own: a cut made by one
// must not drop what another appended in the meantime.
TEST_F(LogFile, TwoProcessesWritingAcrossCutsLoseNoEntry) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    const std::wstring log = file(L"tesmarin.log");
    const char* const names[] = {"one", "two"};
    // Both write together from the start (a process takes longer to start than to write
    // a hundred entries) to the end, so that both have entries on either side of a cut.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()), ready = L"Local\\TesmarinTestReady" + tag,
                       go = L"Local\\TesmarinTestGo" + tag, stop = L"Local\\TesmarinTestStop" + tag;
    win::OwnedHandle readyCount(CreateSemaphoreW(nullptr, 0, 2, ready.c_str())),
        goEvent(CreateEventW(nullptr, TRUE, FALSE, go.c_str())),
        stopEvent(CreateEventW(nullptr, TRUE, FALSE, stop.c_str()));
    ASSERT_TRUE(readyCount && goEvent && stopEvent);
    std::vector<e2e::Process> writers;
    for (const char* name : names)
        writers.push_back(e2e::start(e2e::binDir() + L"\\log_writer.exe",
                                     std::wstring(name, name + 3) + L" " + ready + L" " + go + L" " + stop));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(WaitForSingleObject(readyCount.h, 60000), WAIT_OBJECT_0) << "a writer never started";
    SetEvent(goEvent.h);
    // Until the log has been cut a few times.
    int cuts = 0;
    unsigned long long last = 0;
    e2e::waitUntil(
        [&] {
            const unsigned long long size = store::fileSize(log).value_or(0);
            cuts += size < last;
            last = size;
            return cuts >= 4;
        },
        120000);
    SetEvent(stopEvent.h);
    std::vector<int> written;
    for (e2e::Process& w : writers) {
        const std::optional<DWORD> code = w.waitExit(60000);
        ASSERT_TRUE(code && int(*code) > 0);
        written.push_back(int(*code));
    }
    EXPECT_GE(cuts, 4);
    const std::string content = store::readWholeFile(log).value_or("");
    EXPECT_LE(content.size(), store::logCutThreshold + 1000);

    // A cut takes the oldest entries only, so what is left of each writer is an unbroken
    // run that ends with its last entry. (The first line is usually cut through: skipped.)
    for (size_t w = 0; w < 2; ++w) {
        SCOPED_TRACE(names[w]);
        const std::string head = std::string("  ") + names[w] + " ";
        std::vector<int> seen;
        for (size_t at = content.find("\r\n"); at != std::string::npos;) {
            const size_t end = content.find("\r\n", at + 2);
            if (end == std::string::npos) break;
            const std::string line = content.substr(at + 2, end - at - 2);
            at = end;
            // "<time>  <name> <n> <900 dots>"
            if (line.size() < 21 || line.compare(19, head.size(), head) != 0) continue;
            const size_t space = line.find(' ', 19 + head.size());
            if (space == std::string::npos || line.size() - space - 1 != 900) continue;
            seen.push_back(std::stoi(line.substr(19 + head.size(), space - 19 - head.size())));
        }
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), written[w] - 1);
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], seen[i - 1] + 1) << "lost before this one";
    }
}

TEST_F(LogFile, ASaveRemovesTheTemporaryFilesOfDeadSaversOnly) {
    CreateDirectoryW(appDir.c_str(), nullptr);
    // A saver that still runs: a suspended copy of this program.
    wchar_t self[MAX_PATH]{};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION running{};
    ASSERT_TRUE(CreateProcessW(self, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &si, &running));
    // Windows process ids are multiples of four, so 4000000003 names no process.
    const std::wstring dead = appDir + L"\\settings.json.tmp-4000000003",
                       alive = appDir + L"\\settings.json.tmp-" + std::to_wstring(running.dwProcessId),
                       other = appDir + L"\\password.json.tmp-4000000003",
                       unrelated = appDir + L"\\settings.json.tmp-x1";
    for (const std::wstring& f : {dead, alive, other, unrelated}) ASSERT_TRUE(e2e::writeFile(f, "half"));
    const DWORD saved = store::writeFileAtomic(file(L"settings.json"), "{}");
    TerminateProcess(running.hProcess, 0);
    CloseHandle(running.hThread);
    CloseHandle(running.hProcess);
    ASSERT_EQ(saved, 0u);
    EXPECT_FALSE(store::pathExists(dead));
    EXPECT_TRUE(store::pathExists(alive)) << "a running saver's file was taken";
    EXPECT_TRUE(store::pathExists(other)) << "cleared at the password's own next save";
    EXPECT_TRUE(store::pathExists(unrelated));
    EXPECT_EQ(store::readWholeFile(file(L"settings.json")), "{}");
    ASSERT_EQ(store::writeFileAtomic(file(L"password.json"), "{}"), 0u);
    EXPECT_FALSE(store::pathExists(other));
}

// Only a refusal that can pass is waited for: a read-only file or a folder in the way
// would otherwise cost a second of the tray's thread at every save and log cut.
TEST(SaveRetry, OnlyARefusalThatCanPassIsTriedAgain) {
    const struct {
        DWORD error, attributes;
        bool retried;
    } cases[] = {
        {ERROR_SHARING_VIOLATION, FILE_ATTRIBUTE_NORMAL, true},
        {ERROR_LOCK_VIOLATION, FILE_ATTRIBUTE_ARCHIVE, true},
        {ERROR_SHARING_VIOLATION, FILE_ATTRIBUTE_READONLY, true}, // a holder, whatever the flag
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_NORMAL, true},       // a file pending deletion
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_ARCHIVE, true},
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_READONLY, false},
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false},
        {ERROR_ACCESS_DENIED, FILE_ATTRIBUTE_DIRECTORY, false},
        {ERROR_ACCESS_DENIED, INVALID_FILE_ATTRIBUTES, false}, // no target: the folder refuses
        {ERROR_DISK_FULL, FILE_ATTRIBUTE_NORMAL, false},
        {ERROR_PATH_NOT_FOUND, INVALID_FILE_ATTRIBUTES, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::replaceMayPass(c.error, c.attributes), c.retried) << c.error << " " << c.attributes;
}

} // namespace
