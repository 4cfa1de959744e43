// What the primary lock window shows, as a plain value: the painter draws this and reads
// nothing else. No windows.h here.
#pragma once
#include <cstddef>
#include <string>

namespace lock {

struct View {
    bool prompt = false;  // the prompt view, else the clock view
    size_t maskCount = 0; // one mask dot per typed unit; never the text itself
    std::string message;  // the message line, UTF-8; empty draws nothing
    std::string spoken;   // what readers hear for the message line, where it differs; never drawn
    std::string name;     // the user's name, UTF-8
    std::string initial;  // the avatar's letter (UTF-8), empty for none: the glyph shows instead
    std::string placeholder; // the empty password box's text
    std::string time;     // the clock view's time and date texts
    std::string date;
    std::string lockMessage; // the owner's or the organisation's message, UTF-8; empty: none
    bool windowsLook = false;
    bool korean = false;
    bool keyboard = false; // the prompt view shows the On-Screen Keyboard's button (a touch screen)
    // The background alone: the lock's first frame, which covers the screen before the texts'
    // fonts are loaded.
    bool bare = false;
    bool operator==(const View&) const = default;
};

} // namespace lock
