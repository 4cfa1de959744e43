#include "lock/defence/assist.h"
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <atomic>
#include <memory>
#include <string>
#include "lock/defence/guard_win.h"
#include "store/log.h"
#include "win/instance.h"
#include "win/layer.h"
#include "win/owned.h"
#include "win/process.h"

namespace lock {

namespace {

struct Program {
    std::wstring file, parameters;
};

// One start, made on a thread of its own: the shell's call may take a while (it goes through
// Windows' service for programs that ask for UI access) and may run message loops, neither of
// which the lock's thread should. Written by that thread alone until done.
struct Start {
    Program program;
    bool ok = false;
    DWORD error = 0;
    win::OwnedHandle process;
    std::atomic<bool> done{false};
};

struct Running {
    win::OwnedHandle process;      // the program the lock started, while it may run
    std::unique_ptr<Start> start;  // a start whose thread has not answered yet
    // A start that succeeded without a process handle (the shell handed it on): none known to
    // wait for, so no second start before then.
    ULONGLONG handlelessUntil = 0;
};
// Made once and never destroyed: a start's thread may still be in the shell's call as the
// process ends.
Running* const running = new Running[2];
constexpr ULONGLONG handlelessMs = 10000;

// The lock thread's message-only window that each start's thread answers to; lives for the
// process. Any program can post to it: the message only says "look", and a start is taken only
// once its thread has marked it done.
HWND answerWindow = nullptr;
constexpr UINT wmStarted = WM_APP + 1;

#ifdef TESMARIN_SEAM_ASSIST
// The test copy: the recorder beside this program stands in for both, told which it is; it
// writes each start to the file TESMARIN_SEAM_ASSIST names and runs until it is ended.
Program programOf(Helper which) {
    std::wstring folder = win::ownExecutable();
    folder.erase(folder.find_last_of(L'\\') + 1);
    return {folder + L"assist_recorder.exe", which == Helper::narrator ? L"narrator" : L"osk"};
}
#else
// By their full path in the Windows folder, as the guard and the pointer's hook let them through.
Program programOf(Helper which) {
    wchar_t folder[MAX_PATH]{};
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return {std::wstring(folder, n) + (which == Helper::narrator ? L"\\System32\\Narrator.exe" : L"\\System32\\osk.exe"),
            L""};
}
#endif

DWORD WINAPI startThread(void* param) {
    auto* start = static_cast<Start*>(param);
    static const auto shellExecute = win::systemFunction<decltype(&ShellExecuteExW)>(L"shell32.dll", "ShellExecuteExW");
    static const auto init = win::systemFunction<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    static const auto uninit = win::systemFunction<decltype(&CoUninitialize)>(L"ole32.dll", "CoUninitialize");
    // The shell may hand the start to an extension, which wants COM on the calling thread.
    const bool com = init && uninit && SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    // CreateProcess refuses both programs (their manifests ask for UI access: error 740); the
    // shell starts them. No error box of the shell's, which would stand under the lock; and the
    // start complete before this thread ends.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = start->program.file.c_str();
    info.lpParameters = start->program.parameters.empty() ? nullptr : start->program.parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    start->ok = shellExecute && shellExecute(&info);
    start->error = start->ok ? 0 : shellExecute ? GetLastError() : ERROR_PROC_NOT_FOUND;
    start->process.reset(start->ok ? info.hProcess : nullptr);
    if (com) uninit();
    start->done.store(true, std::memory_order_release);
    // A lost answer is taken at the next start asked for.
    PostMessageW(answerWindow, wmStarted, 0, 0);
    return 0;
}

void logFailure(Helper which, DWORD error) {
    store::wlog((which == Helper::narrator ? "잠긴 척 내레이터 시작 실패: " : "잠긴 척 화상 키보드 시작 실패: ") +
                win::systemMessage(error));
}

// The start's answer, on the lock's thread: the guard is told, and the process kept.
void finish(Helper which) {
    Running& r = running[static_cast<int>(which)];
    if (!r.start || !r.start->done.load(std::memory_order_acquire)) return;
    const std::unique_ptr<Start> start = std::move(r.start);
    r.process = std::move(start->process);
    guardStarted(r.process.h);
    if (start->ok && !r.process) r.handlelessUntil = GetTickCount64() + handlelessMs;
    if (!start->ok) logFailure(which, start->error);
}

// Every start that is done is taken, whichever the message came for.
LRESULT CALLBACK answerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != wmStarted) return DefWindowProcW(hwnd, msg, wParam, lParam);
    for (const Helper which : {Helper::narrator, Helper::keyboard}) finish(which);
    return 0;
}

} // namespace

void startHelper(Helper which) {
    finish(which); // an answer whose message was lost
    Running& r = running[static_cast<int>(which)];
    if (r.start) return; // still starting
    if (r.process && WaitForSingleObject(r.process.h, 0) == WAIT_TIMEOUT) return;
    if (!r.process && GetTickCount64() < r.handlelessUntil) return;
    r.process.reset();
    DWORD error = ERROR_PATH_NOT_FOUND; // the program's path, unless the window fails first
    if (!answerWindow) {
        static const wchar_t answerClass[] = L"TesmarinAssist";
        win::registerWindowClass(win::hInst, answerClass, answerProc, nullptr, nullptr);
        answerWindow = CreateWindowExW(0, answerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win::hInst, nullptr);
        if (!answerWindow) error = GetLastError();
    }
    auto start = std::make_unique<Start>();
    start->program = programOf(which);
    if (!answerWindow || start->program.file.empty()) {
        logFailure(which, error);
        return;
    }
    guardStarting();
    Start* const handed = start.get();
    r.start = std::move(start); // kept here, so that a thread that never answers leaves nothing dangling
    const win::OwnedHandle thread(CreateThread(nullptr, 0, startThread, handed, 0, nullptr));
    if (thread) return;
    error = GetLastError();
    r.start.reset();
    guardStarted(nullptr);
    logFailure(which, error);
}

bool touchScreen() {
#ifdef TESMARIN_SEAM_ASSIST
    return true; // the test copy: as on a PC with a touch screen
#else
    return GetSystemMetrics(SM_MAXIMUMTOUCHES) > 0;
#endif
}

} // namespace lock
