#include "lock/prompt.h"
#include <algorithm>
#include "win/utf.h"

namespace lock {

namespace {
constexpr unsigned vkBack = 0x08, vkReturn = 0x0D, vkEscape = 0x1B;

} // namespace

int64_t lockoutSeconds(int64_t failures) {
    if (failures < 5) return 0;
    return std::min<int64_t>(failures - 4, 10) * 30;
}

std::string typedText(const std::wstring& typed) {
    return win::fromUtf16(typed.data(), typed.size());
}

std::string_view lockoutText(bool korean) {
    return korean ? "잠시 후 다시 시도하세요." : "Try again later.";
}

std::string_view wrongPasswordText(bool korean) {
    return korean ? "암호가 틀렸습니다. 다시 시도하세요." : "The password is incorrect. Try again.";
}

bool submit(LockState& state, const Clock& now, const Verifier& verify, bool korean) {
    if (now() < state.lockedUntil) {
        // Attempts inside a lock-out are neither checked nor counted.
        state.msgLine = lockoutText(korean);
        wipe(state.typed);
        return false;
    }
    std::string password = typedText(state.typed);
    const bool right = verify(password);
    wipe(password);
    wipe(state.typed);
    if (right) return true;
    ++state.failures;
    state.msgLine = wrongPasswordText(korean);
    if (const int64_t seconds = lockoutSeconds(state.failures); seconds > 0)
        state.lockedUntil = now() + std::chrono::seconds(seconds);
    return false;
}

Outcome onKeyDown(LockState& state, unsigned vk, const Clock& now, const Verifier& verify, bool korean) {
    if (!state.promptShown) {
        // The first key only reveals the prompt; its character still follows as WM_CHAR.
        state.promptShown = true;
        return {.redraw = true};
    }
    switch (vk) {
    case vkBack:
        // pop_back writes the terminator over the removed unit, so nothing of it stays.
        if (!state.typed.empty()) state.typed.pop_back();
        break;
    case vkReturn:
        if (submit(state, now, verify, korean)) return {.redraw = true, .unlock = true};
        break;
    case vkEscape:
        wipe(state.typed);
        state.msgLine.clear();
        state.promptShown = false;
        break;
    }
    return {.redraw = true};
}

Outcome onChar(LockState& state, wchar_t unit) {
    // Below 32: the control characters of Backspace, Enter and Escape, handled as keys.
    if (!state.promptShown || unit < 32 || state.typed.size() >= maxTyped) return {};
    // Room for the longest password up front: growing would free a copy of it unwiped.
    state.typed.reserve(maxTyped);
    state.typed += unit;
    state.msgLine.clear();
    return {.redraw = true};
}

Outcome onClick(LockState& state) {
    if (state.promptShown) return {};
    state.promptShown = true;
    return {.redraw = true};
}

} // namespace lock
