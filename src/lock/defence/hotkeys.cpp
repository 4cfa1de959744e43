#include "lock/defence/hotkeys.h"
#include <windows.h>
#ifdef TESMARIN_SEAM_HOTKEYS
#include <cstdio>
#endif

namespace lock {

namespace {

#ifndef TESMARIN_SEAM_HOTKEYS

template <class Settings> bool change(UINT get, UINT set, bool off) {
    Settings s{};
    s.cbSize = sizeof s;
    if (!SystemParametersInfoW(get, sizeof s, &s, 0)) return false;
    const std::optional<uint32_t> flags = off ? hotKeyOff(s.dwFlags) : std::optional<uint32_t>(s.dwFlags | hotKeyActive);
    if (!flags || *flags == s.dwFlags) return false;
    s.dwFlags = *flags;
    return SystemParametersInfoW(set, sizeof s, &s, 0) != 0; // 0: not saved, no broadcast
}

template <class Settings> bool active(UINT get) {
    Settings s{};
    s.cbSize = sizeof s;
    return SystemParametersInfoW(get, sizeof s, &s, 0) && (s.dwFlags & hotKeyActive);
}

bool active(HotKey k) {
    switch (k) {
    case HotKey::stickyKeys: return active<STICKYKEYS>(SPI_GETSTICKYKEYS);
    case HotKey::filterKeys: return active<FILTERKEYS>(SPI_GETFILTERKEYS);
    case HotKey::toggleKeys: return active<TOGGLEKEYS>(SPI_GETTOGGLEKEYS);
    case HotKey::highContrast: return active<HIGHCONTRASTW>(SPI_GETHIGHCONTRAST);
    case HotKey::mouseKeys: return active<MOUSEKEYS>(SPI_GETMOUSEKEYS);
    }
    return false;
}

bool change(HotKey k, bool off) {
    switch (k) {
    case HotKey::stickyKeys: return change<STICKYKEYS>(SPI_GETSTICKYKEYS, SPI_SETSTICKYKEYS, off);
    case HotKey::filterKeys: return change<FILTERKEYS>(SPI_GETFILTERKEYS, SPI_SETFILTERKEYS, off);
    case HotKey::toggleKeys: return change<TOGGLEKEYS>(SPI_GETTOGGLEKEYS, SPI_SETTOGGLEKEYS, off);
    case HotKey::highContrast: return change<HIGHCONTRASTW>(SPI_GETHIGHCONTRAST, SPI_SETHIGHCONTRAST, off);
    case HotKey::mouseKeys: return change<MOUSEKEYS>(SPI_GETMOUSEKEYS, SPI_SETMOUSEKEYS, off);
    }
    return false;
}

#else

// The test copy's stand-in for the system (which Wine does not implement): the five flags as
// decimal numbers in the file TESMARIN_SEAM_HOTKEYS names, read and written whole.
bool seamFile(wchar_t* path) {
    const DWORD n = GetEnvironmentVariableW(L"TESMARIN_SEAM_HOTKEYS", path, MAX_PATH);
    return n > 0 && n < MAX_PATH;
}

bool readFlags(const wchar_t* path, unsigned long (&flags)[hotKeyCount]) {
    FILE* f = _wfopen(path, L"rb");
    if (!f) return false;
    const int read = std::fscanf(f, "%lu %lu %lu %lu %lu", &flags[0], &flags[1], &flags[2], &flags[3], &flags[4]);
    std::fclose(f);
    return read == hotKeyCount;
}

bool active(HotKey k) {
    wchar_t path[MAX_PATH];
    unsigned long flags[hotKeyCount]{};
    return seamFile(path) && readFlags(path, flags) && (flags[static_cast<int>(k)] & hotKeyActive);
}

bool change(HotKey k, bool off) {
    wchar_t path[MAX_PATH];
    if (!seamFile(path)) return false;
    unsigned long flags[hotKeyCount]{};
    if (!readFlags(path, flags)) return false;
    unsigned long& mine = flags[static_cast<int>(k)];
    const std::optional<uint32_t> next = off ? hotKeyOff(mine) : std::optional<uint32_t>(mine | hotKeyActive);
    if (!next || *next == mine) return false;
    mine = *next;
    FILE* f = _wfopen(path, L"wb");
    if (!f) return false;
    std::fprintf(f, "%lu %lu %lu %lu %lu\n", flags[0], flags[1], flags[2], flags[3], flags[4]);
    return std::fclose(f) == 0;
}

#endif

} // namespace

unsigned hotKeysOn() {
    unsigned kinds = 0;
    for (int i = 0; i < hotKeyCount; ++i)
        if (active(static_cast<HotKey>(i))) kinds |= hotKeyBit(static_cast<HotKey>(i));
    return kinds;
}

unsigned hotKeysOff() {
    unsigned kinds = 0;
    for (int i = 0; i < hotKeyCount; ++i)
        if (change(static_cast<HotKey>(i), true)) kinds |= hotKeyBit(static_cast<HotKey>(i));
    return kinds;
}

void hotKeysBack(unsigned kinds) {
    for (int i = 0; i < hotKeyCount; ++i)
        if (kinds & hotKeyBit(static_cast<HotKey>(i))) change(static_cast<HotKey>(i), false);
}

} // namespace lock
