// The small window that sets the message the lock shows to whoever walks by.
#pragma once

namespace setup {

// Opens the dialog over the tray and returns when its window is gone: OK saves the field into
// the settings (empty removes the message), Cancel or closing it changes nothing. One at a
// time: while it is open, another call brings it to the front. True when OK saved.
bool editLockMessage();

// The dialog's texts, in its language.
const char* lockMessageTitle(bool korean);
const char* lockMessageWho(bool korean);

} // namespace setup
