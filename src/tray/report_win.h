// Leaving the program: a URL handed to the shell's open verb, and the problem report
// opened in the user's mail program.
#pragma once
#include <string_view>

namespace tray {

// Hands a URL to the shell's open verb (mail program, browser); the outcome is the shell's.
void shellOpen(std::string_view target);
// Opens the user's mail program with a report to the support address.
void reportProblem();

} // namespace tray
