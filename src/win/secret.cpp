#include "win/secret.h"

namespace win {

namespace {
template <class Char> void zero(std::basic_string<Char>& text) {
    // Through a volatile pointer, so the stores are not dropped as dead before the free.
    volatile Char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}
} // namespace

void wipe(std::wstring& text) {
    zero(text);
}
void wipe(std::string& text) {
    zero(text);
}

} // namespace win
