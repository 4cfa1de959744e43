/*
 * Builds one quoted command line from a program and its arguments and hands it to CreateProcessW,
 * then either lets the child run or waits for its exit code and output. Both ways of starting
 * refuse an empty program first and pass its path twice, as the application name and at the head
 * of the line. startDetached is startProcess with the handle dropped, while runAndWait makes its
 * own call because it needs a hidden window and a pipe. The other functions ask Windows for paths
 * and error texts and turn a failure into an empty string or, for messages, the bare number.
 */
#include "win/process.h"
#include "win/owned.h"
#include "win/utf.h"

namespace win {

namespace {

// The quoting the C runtime undoes: quotes around arguments with blanks, a quote inside
// escaped, and backslashes doubled only where they come before a quote.
void appendQuoted(std::wstring& out, const std::wstring& arg) {
    // An empty argument must be quoted too: left bare, it would vanish from the line and shift
    // those after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        out += arg;
        return;
    }
    out += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The run before a quote is doubled and one more backslash escapes the quote itself: a\"b
        // has a run of 1, which becomes 3, giving a\\\"b. Before other characters the run is
        // written as it stands.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
}

} // namespace

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line;
    appendQuoted(line, program);
    for (const std::wstring& arg : args) {
        line += L' ';
        appendQuoted(line, arg);
    }
    return line;
}

std::wstring systemTool(const wchar_t* fileName) {
    wchar_t folder[MAX_PATH]{};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // For a buffer that is too small the call returns the size it needs, so a large n means that
    // folder holds no path.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(folder, n) + L"\\" + fileName;
}

std::string systemMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER Windows stores a pointer through the buffer argument, hence the cast
    // and the LocalFree. IGNORE_INSERTS is needed because no arguments are given for markers such
    // as %1.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n && buffer ? fromUtf16(buffer, n) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    return text;
}

std::wstring ownExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller n is a whole path. The
        // room doubles from 260 and the last try has 33280.
        if (n < path.size()) return path.substr(0, n);
        if (path.size() >= 32768) return {}; // longer than any Windows path
        path.resize(path.size() * 2);
    }
}

std::wstring imagePath(HANDLE process) {
    // Most paths fit the first try; a long one gets the longest a path can be.
    for (const DWORD room : {DWORD(MAX_PATH), DWORD(32768)}) {
        std::wstring path(room, L'\0');
        DWORD size = room;
        if (QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        // Only a short buffer is worth the second try; other errors end the loop.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
}

Started startProcess(const std::wstring& program, const std::vector<std::wstring>& args,
                     const std::vector<HANDLE>& inherit) {
    Started started;
    if (program.empty()) {
        started.error = ERROR_FILE_NOT_FOUND;
        return started;
    }
    // CreateProcessW may write into the command line, so it gets a string of its own.
    std::wstring line = commandLine(program, args);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si.StartupInfo;
    // Only the handles named are inherited, not whatever else of this process is inheritable.
    std::vector<char> attributes;
    const bool inherits = !inherit.empty();
    if (inherits) {
        SIZE_T size = 0;
        // This first call has no list to fill and only reports the size needed, so its result is
        // not checked.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size)) {
            started.error = GetLastError();
            return started;
        }
        // The list keeps a pointer to the handles, not a copy, so inherit must outlive it.
        if (!UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       const_cast<HANDLE*>(inherit.data()), inherit.size() * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            started.error = GetLastError();
            DeleteProcThreadAttributeList(si.lpAttributeList);
            return started;
        }
        // The larger size goes together with EXTENDED_STARTUPINFO_PRESENT below; without a list
        // both stay plain.
        si.StartupInfo.cb = sizeof si;
    }
    PROCESS_INFORMATION pi{};
    const BOOL made = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherits,
                                     inherits ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                     &si.StartupInfo, &pi);
    // Read before the list is deleted, as a later call may change the last error.
    const DWORD error = GetLastError();
    if (inherits) DeleteProcThreadAttributeList(si.lpAttributeList);
    if (!made) {
        started.error = error;
        return started;
    }
    CloseHandle(pi.hThread);
    started.process.reset(pi.hProcess);
    return started;
}

bool startDetached(const std::wstring& program, const std::vector<std::wstring>& args) {
    return static_cast<bool>(startProcess(program, args).process);
}

std::optional<ProcessResult> runAndWait(const std::wstring& program, const std::vector<std::wstring>& args,
                                        bool captureOutput) {
    if (program.empty()) return std::nullopt;
    OwnedHandle readEnd, writeEnd;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    if (captureOutput) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&readEnd.h, &writeEnd.h, &inherit, 0)) return std::nullopt;
        // CreatePipe made both ends inheritable; this keeps the read end out of the child.
        SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd.h;
        si.hStdError = nullptr;
        si.hStdInput = nullptr;
    }
    std::wstring line = commandLine(program, args);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, captureOutput, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return std::nullopt;
    OwnedHandle process(pi.hProcess), thread(pi.hThread);
    ProcessResult result;
    if (captureOutput) {
        writeEnd.reset(); // the child holds the only write end, so the read ends with it
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd.h, buffer, sizeof buffer, &got, nullptr) && got > 0)
            result.output.append(buffer, got);
    }
    // The wait must follow the reading: a child with more output than the pipe holds blocks in its
    // write and would never exit.
    WaitForSingleObject(process.h, INFINITE);
    if (!GetExitCodeProcess(process.h, &result.exitCode)) return std::nullopt;
    return result;
}

} // namespace win
