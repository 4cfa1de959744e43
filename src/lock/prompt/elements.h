// What a screen reader finds on a lock window and what it is told: the elements of a view
// as plain values, and the news a change of view brings. Nothing typed can reach them: a
// view carries the number of mask dots, never the characters. No windows.h here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "lock/screen/layout.h"
#include "lock/screen/view.h"

namespace lock {

// An element's identity, stable from paint to paint (its runtime id).
enum class Part : int { window = 0, clock = 1, name = 2, field = 3, message = 4, keyboard = 5, lockMessage = 6 };
enum class Role { pane, text, edit, button };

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

// The window's pane first, then its children in reading order; the owner's message, whole
// even where its second line ends in "…", is read first on either view. Other monitors' windows, and
// the first frame that shows no text yet, are the bare pane. The password field is there on
// both views and holds the focus: the first key on the clock view is already the password's
// first character, so readers must treat it as typed into a password field. On the clock
// view the field is not drawn, so it is off screen.
std::vector<Element> elementsOf(const View& view, bool primary, int w, int h);

// The tree as UI Automation walks it: the window's pane is the root, the other parts its
// children in reading order.
enum class Direction { parent, nextSibling, previousSibling, firstChild, lastChild };
// The element of the part, if the window shows it.
const Element* elementOf(const std::vector<Element>& all, Part part);
// The part one step from `from` in the direction; none where nothing lies that way, or where
// the window's host answers (the pane's parent and siblings), or when `from` is not shown.
std::optional<Part> neighbour(const std::vector<Element>& all, Part from, Direction direction);
// The part drawn at the point, in window pixels; none where the pane itself is (an element
// off screen is never there).
std::optional<Part> partAt(const std::vector<Element>& all, double x, double y);
// The part that holds the keyboard focus, if any.
std::optional<Part> focusedPart(const std::vector<Element>& all);
// UI Automation's control type for the role (Microsoft's UIA_*ControlTypeId values), and the
// automation id of the part (empty for the pane, whose id is its host's).
int controlTypeOf(Role role);
std::string_view automationIdOf(Part part);

// What readers were last told about the primary window.
struct Heard {
    bool shown = false; // a frame with its texts has been painted
    bool prompt = false;
    std::string message;
    std::string spoken;
    uint64_t answers = 0; // LockState::answers
    std::string lockMessage; // the owner's message: the children change with it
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
