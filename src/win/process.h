// Child processes of the Windows tools: started by full path from the system folder,
// never through the search path, which also looks in the program's own folder.
#pragma once
#include <windows.h>
#include <optional>
#include <string>
#include <vector>
#include "win/owned.h"

namespace win {

// One command line whose arguments CommandLineToArgvW (and the C runtime) split back
// into exactly program and args.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args);

// The full path of a tool in the Windows system folder, such as reg.exe.
std::wstring systemTool(const wchar_t* fileName);

// The system's message for a Windows error code, or "error N" when it has none.
std::string systemMessage(unsigned long code);

// The running executable's full path (any length); empty if Windows cannot say.
std::wstring ownExecutable();
// The full path of another process's executable (the handle needs limited query rights);
// empty when it cannot be read.
std::wstring imagePath(HANDLE process);

// A started program: its process handle, or none and the Windows error when it could not
// be started.
struct Started {
    OwnedHandle process;
    unsigned long error = 0;
};
// Starts the program by its full path, given as the application name so that nothing is
// looked up on the search path. With `inherit`, inheritable handles, the child inherits
// those handles alone, at the same values.
Started startProcess(const std::wstring& program, const std::vector<std::wstring>& args,
                     const std::vector<HANDLE>& inherit = {});
// Starts the program and lets it run on its own; false when it could not be started.
bool startDetached(const std::wstring& program, const std::vector<std::wstring>& args);

struct ProcessResult {
    DWORD exitCode = 0;
    std::string output; // standard output as the bytes it arrived in, when captured
};
// Runs the program without a console window and waits for it. nullopt when it could not
// be started.
std::optional<ProcessResult> runAndWait(const std::wstring& program, const std::vector<std::wstring>& args,
                                        bool captureOutput);

} // namespace win
