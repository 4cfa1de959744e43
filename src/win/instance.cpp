#include "win/instance.h"
#include "win/utf.h"

namespace win {

HINSTANCE hInst = nullptr;
bool korean = false;

std::string localeName() {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH]{};
    GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH);
    return fromUtf16(buffer, LOCALE_NAME_MAX_LENGTH);
}

bool isKoreanLocale(std::string_view localeName) {
    return localeName.starts_with("ko");
}

} // namespace win
