/*
 * Finds the application folder and reads, replaces or rewrites whole files through Win32 calls.
 * Reads return an empty optional on failure, writes a Windows error code. A replace goes through a
 * temporary file named after the writing process: leftovers of dead processes are removed, the new
 * content is written and flushed, and only then is it moved over the target, with retries while a
 * reader blocks the move. The in-place rewrite suits a target whose reader keeps refusing that
 * move.
 */
#include "store/files.h"
#include <algorithm>
#include "win/owned.h"

namespace store {

std::wstring joinPath(std::wstring_view base, std::wstring_view name) {
    // Trailing separators of either kind are dropped first, so "C:\data\" and "C:\data" join
    // alike; a base of nothing but separators counts as empty.
    size_t end = base.find_last_not_of(L"\\/");
    if (end == std::wstring_view::npos) return std::wstring(name);
    std::wstring out(base.substr(0, end + 1));
    out += L'\\';
    out += name;
    return out;
}

std::wstring appDir() {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
    // On success n is the length without the terminator; 0 means unset or empty, and 32768 or more
    // is the size a longer value would need, with nothing usable in the buffer.
    std::wstring_view base = (n > 0 && n < 32768) ? std::wstring_view(buffer, n) : std::wstring_view();
    return joinPath(base, L"Tesmarin");
}

bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<unsigned long long> fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::string> readWholeFile(const std::wstring& path) {
    // All three share modes are granted so that this read does not itself block a writer, or a
    // replace by writeFileAtomic, while the file is open.
    win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        // A read that fails midway drops what was already collected: callers get the whole content
        // or nothing.
        if (!ReadFile(file.h, chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) return out;
        out.append(chunk, got);
    }
}

std::optional<std::string> readFileBounded(const std::wstring& path, size_t maxBytes, unsigned long* error) {
    auto failed = [error](unsigned long code) -> std::optional<std::string> {
        if (error) *error = code;
        return std::nullopt;
    };
    win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return failed(GetLastError());
    std::string out(maxBytes + 1, '\0');
    size_t have = 0;
    // One byte past the bound is read, so a file that grows while it is read is still caught.
    while (have < out.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - have, 65536));
        if (!ReadFile(file.h, out.data() + have, want, &got, nullptr)) return failed(GetLastError());
        if (got == 0) break;
        have += got;
    }
    // The buffer holds maxBytes + 1, so having more than maxBytes means the extra byte was there.
    // Code 0 marks this case, since no Windows call failed.
    if (have > maxBytes) return failed(0);
    out.resize(have);
    return out;
}

bool createFolders(const std::wstring& path) {
    if (path.empty()) return true;
    DWORD attrs = GetFileAttributesW(path.c_str());
    // Something already stands at this path: a folder is success, a plain file in its place is a
    // failure.
    if (attrs != INVALID_FILE_ATTRIBUTES) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = path.find_last_of(L"\\/");
    // Parents are made first, and the recursion stops below a drive root: for "C:\a" the cut is at
    // 2 with ":" before it. The parent's result is not needed, because the creation below fails
    // without its parent.
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') createFolders(path.substr(0, cut));
    // Another process may have created the folder since the attributes were read, so that error
    // counts as success.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

constexpr std::wstring_view tempMark = L".tmp-";
constexpr int replaceAttempts = 50, replacePauseMs = 20; // about a second in all

// Whether a process of this id still runs; a save in progress holds its temporary file.
bool processRuns(DWORD pid) {
    win::OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    // A process handle becomes signalled when the process ends, so a zero wait that times out
    // means it is still running.
    return process.h && WaitForSingleObject(process.h, 0) == WAIT_TIMEOUT;
}

// "<path>.tmp-<pid>" files whose process is gone: a crash between the write and the rename.
void removeStaleTemps(const std::wstring& path) {
    const std::wstring pattern = path + std::wstring(tempMark) + L"*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const size_t cut = path.find_last_of(L"\\/");
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    // The search returns bare names, so the digits start after the file name and the mark: for
    // "password.json" that is 13 + 5 = 18, and "password.json.tmp-4242" leaves "4242".
    const size_t nameLength = path.size() - folder.size() + tempMark.size();
    do {
        const std::wstring_view name = found.cFileName;
        // One to ten digits are accepted, as the largest 32-bit process id, 4294967295, has ten;
        // this also keeps stoull below from overflowing.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || name.size() <= nameLength ||
            name.size() > nameLength + 10)
            continue;
        const std::wstring_view digits = name.substr(nameLength);
        if (digits.find_first_not_of(L"0123456789") != std::wstring_view::npos) continue;
        const unsigned long long pid = std::stoull(std::wstring(digits));
        // The range check comes before the cast, which would otherwise cut a larger number down to
        // some other process's id. This process's own leftover needs no removal: the save
        // truncates and reuses it.
        if (pid > 0xFFFFFFFFull || pid == GetCurrentProcessId() || processRuns(static_cast<DWORD>(pid)))
            continue;
        DeleteFileW((folder + std::wstring(name)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

bool replaceMayPass(DWORD error, DWORD targetAttributes) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
    // A reader's hold can also show as a denial (a file pending deletion, some scanners);
    // a read-only file or a folder in the way is denied for good.
    return error == ERROR_ACCESS_DENIED && targetAttributes != INVALID_FILE_ATTRIBUTES &&
           !(targetAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// The temporary file must sit beside the target so that the final move is a rename on the same
// volume and not a copy.
DWORD writeFileAtomic(const std::wstring& path, std::string_view bytes) {
    removeStaleTemps(path);
    const std::wstring temp = path + std::wstring(tempMark) + std::to_wstring(GetCurrentProcessId());
    {
        // Opened without sharing, so nobody else can open the half-written file. The enclosing
        // block closes the handle before the move, which this lack of delete sharing would
        // otherwise block.
        win::OwnedHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.h == INVALID_HANDLE_VALUE) return GetLastError();
        DWORD written = 0;
        bool ok = WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file.h);
        if (!ok) {
            // The error is taken before the cleanup calls can overwrite it. A short write may
            // leave it at 0, which would read as success, hence the substitute code.
            DWORD error = GetLastError();
            // The handle shares no deletion, so it has to be closed before the file can be
            // deleted.
            file.reset();
            DeleteFileW(temp.c_str());
            return error ? error : ERROR_WRITE_FAULT;
        }
    }
    // Any reader that has the file open without delete sharing refuses the replace, even
    // for the moment it reads (another tesmarin process, a scanner, an indexer); such holds
    // are short, so the replace is tried again for a while before the save fails.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        // The attributes are read anew on each refusal. Fifty attempts with 49 pauses of 20 ms
        // make about 980 ms before the last error is returned.
        if (!replaceMayPass(error, GetFileAttributesW(path.c_str())) || attempt == replaceAttempts - 1) {
            DeleteFileW(temp.c_str());
            return error;
        }
        Sleep(replacePauseMs);
    }
}

DWORD rewriteInPlace(const std::wstring& path, std::string_view bytes) {
    win::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    // Writing starts at the beginning of the file, and the end is then set where the writing
    // stopped: 150000 bytes over a 300001-byte log leave exactly 150000, without the old tail.
    if (!WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !SetEndOfFile(file.h))
        return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

} // namespace store
