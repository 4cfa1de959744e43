#define SECURITY_WIN32
#include "lock/prompt/locale.h"
#include <windows.h>
#include <security.h>
#include "win/layer.h"
#include "win/unicase.h"
#include "win/utf.h"

namespace lock {

std::string avatarInitial(std::string_view userName) {
    // Only leading space matters for the first character; a name of spaces alone has none.
    for (size_t pos = 0; pos < userName.size();) {
        const char32_t cp = win::nextCodePoint(userName, pos);
        if (win::isWhiteSpace(cp)) continue; // pasted names can carry U+00A0 or U+3000
        std::string out;
        win::appendUtf8(out, win::toUpper(cp));
        return out;
    }
    return {};
}

} // namespace lock

namespace lock {

std::string nowTime() {
    wchar_t buffer[64]{};
    GetTimeFormatEx(nullptr, TIME_NOSECONDS | TIME_NOTIMEMARKER, nullptr, nullptr, buffer, 64);
    return win::fromUtf16(buffer, 64);
}

std::string nowDate(bool korean) {
    wchar_t buffer[128]{};
    const auto picture = win::u16(datePicture(korean));
    GetDateFormatEx(nullptr, 0, nullptr, picture->c_str(), buffer, 128, nullptr);
    return win::fromUtf16(buffer, 128);
}

std::string displayName() {
    wchar_t buffer[256]{};
    ULONG size = 256;
    static const auto getUserNameEx =
        win::systemFunction<decltype(&GetUserNameExW)>(L"secur32.dll", "GetUserNameExW");
    if (getUserNameEx && getUserNameEx(NameDisplay, buffer, &size)) {
        std::string name = win::fromUtf16(buffer, 256);
        if (!name.empty()) return name;
    }
    wchar_t account[256]{};
    DWORD n = GetEnvironmentVariableW(L"USERNAME", account, 256);
    return n < 256 ? win::fromUtf16(account, n) : std::string();
}

} // namespace lock
