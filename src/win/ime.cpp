#include "win/ime.h"
#include <imm.h>
#include "win/layer.h"

namespace win {

// imm32 is loaded at first use, from the system folder: most starts never need it.
void dropInputContext(HWND window) {
    static const auto associate = systemFunction<decltype(&ImmAssociateContextEx)>(L"imm32.dll", "ImmAssociateContextEx");
    if (associate) associate(window, nullptr, 0);
}

InputContext inputContextOf(HWND window) {
    static const auto get = systemFunction<decltype(&ImmGetContext)>(L"imm32.dll", "ImmGetContext");
    static const auto release = systemFunction<decltype(&ImmReleaseContext)>(L"imm32.dll", "ImmReleaseContext");
    if (!get || !release) return InputContext::noSupport;
    const HIMC context = get(window);
    if (!context) return InputContext::none;
    release(window, context);
    return InputContext::present;
}

} // namespace win
