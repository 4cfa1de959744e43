// The application folder and whole-file access for the store's three files.
#pragma once
#include <windows.h>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// base joined with name by one backslash; an empty base leaves name alone (relative).
std::wstring joinPath(std::wstring_view base, std::wstring_view name);

// "Tesmarin" under %APPDATA%, or the relative "Tesmarin" when APPDATA is unset or empty.
std::wstring appDir();

bool pathExists(const std::wstring& path);
// The size of a regular file; nullopt when it is missing or not a file.
std::optional<unsigned long long> fileSize(const std::wstring& path);
std::optional<std::string> readWholeFile(const std::wstring& path);
// The whole file when it holds at most maxBytes; nullopt when it is larger, missing or
// unreadable. Only maxBytes + 1 bytes are ever read, so a huge file costs nothing. With
// `error`, it tells the two failures apart: the Windows error of an open or read that
// failed, or 0 for a file that was read and is too large.
std::optional<std::string> readFileBounded(const std::wstring& path, size_t maxBytes,
                                           unsigned long* error = nullptr);
// Creates the folder and its missing parents; true when it exists afterwards.
bool createFolders(const std::wstring& path);

// Replaces the file's content through a flushed temporary file in the same folder, so
// a failure at any point leaves the previous file as it was. ERROR_SUCCESS or the error.
// A target held open by a reader is waited for up to about a second; one that no wait
// can help (read-only, a folder) fails at once. Temporary files that a process which
// died mid-save left beside path are removed first.
DWORD writeFileAtomic(const std::wstring& path, std::string_view bytes);
// Whether a replace refused with error may pass on a later try: a sharing or lock
// violation, or a denial while the target (of these attributes) is a writable file.
bool replaceMayPass(DWORD error, DWORD targetAttributes);
// Overwrites the file's content where it is, sharing it with readers and writers. Not
// crash-safe: for a file another program may hold open, where a replace is refused.
DWORD rewriteInPlace(const std::wstring& path, std::string_view bytes);

} // namespace store
