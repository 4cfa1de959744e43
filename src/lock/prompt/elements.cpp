#include "lock/prompt/elements.h"
#include "lock/prompt/prompt.h"

namespace lock {

namespace {

Rect rectOf(const Area& a) {
    return {a.x, a.y, a.x + a.w, a.y + a.h};
}

Element element(Part part, Role role, std::string name, const Rect& box = {}) {
    Element e;
    e.part = part;
    e.role = role;
    e.name = std::move(name);
    e.box = box;
    return e;
}

} // namespace

std::vector<Element> elementsOf(const View& view, bool primary, int w, int h) {
    std::vector<Element> out{element(Part::window, Role::pane, "tesmarin")};
    if (!primary || view.bare) return out;
    Element field = element(Part::field, Role::edit, std::string(placeholderText(view.windowsLook, view.korean)));
    field.password = field.focusable = field.focused = true;
    const bool message = !view.lockMessage.empty();
    if (!view.prompt) {
        const ClockLayout l = clockLayout(w, h, view.windowsLook, message);
        if (message) out.push_back(element(Part::lockMessage, Role::text, view.lockMessage, l.lockMessage));
        out.push_back(element(Part::clock, Role::text, view.time + ", " + view.date, {0, l.time.top, w, l.date.bottom}));
        field.offscreen = true;
        out.push_back(field);
        return out;
    }
    const PromptLayout l = promptLayout(w, h, message);
    if (message) out.push_back(element(Part::lockMessage, Role::text, view.lockMessage, l.lockMessage));
    if (!view.name.empty()) out.push_back(element(Part::name, Role::text, view.name, l.name));
    field.box = rectOf(l.box);
    out.push_back(field);
    if (!view.message.empty() || !view.spoken.empty()) {
        Element message = element(Part::message, Role::text, view.spoken.empty() ? view.message : view.spoken, l.message);
        message.assertive = true;
        message.offscreen = view.message.empty(); // said, not drawn
        out.push_back(message);
    }
    // Last, as it is drawn in the lower right corner.
    if (view.keyboard)
        out.push_back(element(Part::keyboard, Role::button, view.korean ? "화상 키보드" : "On-Screen Keyboard",
                              keyboardButton(w, h, view.windowsLook).box));
    return out;
}

const Element* elementOf(const std::vector<Element>& all, Part part) {
    for (const Element& e : all)
        if (e.part == part) return &e;
    return nullptr;
}

std::optional<Part> neighbour(const std::vector<Element>& all, Part from, Direction direction) {
    const Element* at = elementOf(all, from);
    if (!at) return std::nullopt;
    const size_t i = size_t(at - all.data());
    if (from == Part::window) {
        if (all.size() < 2) return std::nullopt;
        if (direction == Direction::firstChild) return all[1].part;
        if (direction == Direction::lastChild) return all.back().part;
        return std::nullopt;
    }
    switch (direction) {
    case Direction::parent: return Part::window;
    case Direction::nextSibling:
        if (i + 1 < all.size()) return all[i + 1].part;
        break;
    case Direction::previousSibling:
        if (i > 1) return all[i - 1].part; // the pane at 0 is the parent, not a sibling
        break;
    case Direction::firstChild:
    case Direction::lastChild: break;
    }
    return std::nullopt;
}

std::optional<Part> partAt(const std::vector<Element>& all, double x, double y) {
    for (const Element& e : all)
        if (e.part != Part::window && !e.offscreen && x >= e.box.left && x < e.box.right && y >= e.box.top &&
            y < e.box.bottom)
            return e.part;
    return std::nullopt;
}

std::optional<Part> focusedPart(const std::vector<Element>& all) {
    for (const Element& e : all)
        if (e.focused) return e.part;
    return std::nullopt;
}

int controlTypeOf(Role role) {
    switch (role) {
    case Role::edit: return 50004;
    case Role::text: return 50020;
    case Role::button: return 50000;
    case Role::pane: break;
    }
    return 50033;
}

std::string_view automationIdOf(Part part) {
    switch (part) {
    case Part::clock: return "clock";
    case Part::name: return "name";
    case Part::field: return "password";
    case Part::message: return "message";
    case Part::keyboard: return "keyboard";
    case Part::lockMessage: return "lockMessage";
    case Part::window: break;
    }
    return "";
}

News hear(Heard& heard, const View& view, uint64_t answers) {
    if (view.bare) return {};
    News news;
    news.focus = !heard.shown || (view.prompt && !heard.prompt);
    news.message = view.prompt && (!view.message.empty() || !view.spoken.empty()) &&
                   (!heard.prompt || view.message != heard.message || view.spoken != heard.spoken ||
                    answers != heard.answers);
    heard = {.shown = true,
             .prompt = view.prompt,
             .message = view.prompt ? view.message : "",
             .spoken = view.prompt ? view.spoken : "",
             .answers = answers,
             .lockMessage = view.lockMessage};
    return news;
}

} // namespace lock
