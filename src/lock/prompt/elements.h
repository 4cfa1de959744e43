// What a screen reader finds on a lock window and what it is told: the elements of a view
// as plain values, and the news a change of view brings. Nothing typed can reach them: a
// view carries the number of mask dots, never the characters. No windows.h here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "lock/screen/layout.h"
#include "lock/screen/view.h"

namespace lock {

// An element's identity, stable from paint to paint (its runtime id).
enum class Part : int { window = 0, clock = 1, name = 2, field = 3, message = 4 };
enum class Role { pane, text, edit };

struct Element {
    Part part = Part::window;
    Role role = Role::pane;
    std::string name; // UTF-8
    bool password = false;  // a password field: what it holds is never exposed
    bool focusable = false;
    bool focused = false;   // holds the keyboard focus while its window does
    bool assertive = false; // a live region that interrupts the speech
    bool offscreen = false;
    Rect box; // in window pixels; empty for the window itself (its host knows it)
    bool operator==(const Element&) const = default;
};

// The window's pane first, then its children in reading order. Other monitors' windows, and
// the first frame that shows no text yet, are the bare pane. The password field is there on
// both views and holds the focus: the first key on the clock view is already the password's
// first character, so readers must treat it as typed into a password field. On the clock
// view the field is not drawn, so it is off screen.
std::vector<Element> elementsOf(const View& view, bool primary, int w, int h);

// What readers were last told about the primary window.
struct Heard {
    bool shown = false; // a frame with its texts has been painted
    bool prompt = false;
    std::string message;
    uint64_t answers = 0; // LockState::answers
};

// The events a new view calls for.
struct News {
    bool focus = false;   // the field takes the focus: the lock shows, or the prompt appears
    bool message = false; // the message line says something new, or Enter answered again
    bool operator==(const News&) const = default;
};

// Compares the view with what was heard, and remembers it. A clock tick or a typed character
// brings no news; the message line is heard only on the prompt view, where it is drawn.
News hear(Heard& heard, const View& view, uint64_t answers);

} // namespace lock
