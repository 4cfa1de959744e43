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
    if (!view.prompt) {
        const ClockLayout l = clockLayout(w, h, view.windowsLook);
        out.push_back(element(Part::clock, Role::text, view.time + ", " + view.date, {0, l.time.top, w, l.date.bottom}));
        field.offscreen = true;
        out.push_back(field);
        return out;
    }
    const PromptLayout l = promptLayout(w, h);
    if (!view.name.empty()) out.push_back(element(Part::name, Role::text, view.name, l.name));
    field.box = rectOf(l.box);
    out.push_back(field);
    if (!view.message.empty()) {
        Element message = element(Part::message, Role::text, view.message, l.message);
        message.assertive = true;
        out.push_back(message);
    }
    return out;
}

News hear(Heard& heard, const View& view, uint64_t answers) {
    if (view.bare) return {};
    News news;
    news.focus = !heard.shown || (view.prompt && !heard.prompt);
    news.message = view.prompt && !view.message.empty() &&
                   (!heard.prompt || view.message != heard.message || answers != heard.answers);
    heard = {.shown = true, .prompt = view.prompt, .message = view.prompt ? view.message : "", .answers = answers};
    return news;
}

} // namespace lock
