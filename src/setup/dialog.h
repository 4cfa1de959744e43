// The small window that sets or changes the unlock password.
#pragma once
#include <windows.h>
#include <string_view>

namespace setup {

// True once this process has stored a password through the dialog; never reset.
extern bool saved;

// Shows the dialog and returns when its window is gone.
void runConfig();

// What keeps an entry from being saved. The rule: at least 4 code points, none below
// U+0020 (the lock takes none), the repetition identical byte for byte.
enum class EntryFault { none, shortOrDifferent, controlCharacter };
EntryFault entryFault(std::string_view password, std::string_view repeat);
// The message box text for a fault other than none, in the dialog's language.
const char* faultText(EntryFault fault, bool korean);

} // namespace setup
