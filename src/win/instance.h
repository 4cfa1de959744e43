// The two values every subsystem reads, set once at the start of the process: the
// instance handle and the language of the texts.
#pragma once
#include <windows.h>
#include <string>
#include <string_view>

namespace win {

// The running executable's module handle; set by the entry point before any mode starts.
extern HINSTANCE hInst;

// The language of every text the user sees: Korean when the user's default locale is.
// Set before any window mode runs.
extern bool korean;

// The user's default locale name, e.g. "ko-KR" (one Windows call into a fixed buffer).
std::string localeName();
// Korean texts for every locale name starting with the bytes "ko" (ko-KR, also kok-IN).
bool isKoreanLocale(std::string_view localeName);

} // namespace win
