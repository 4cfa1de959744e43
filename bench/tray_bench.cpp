// Prints the tray controller's CPU use while idle, with the hot corner off and on, and its
// memory, next to a program with one hidden window measured the same way in the same run.
// Usage: tray_bench [seconds per phase, default 60]
//
// Wine does not report another process's times, so they are read from Linux's /proc
// through Wine's Z: drive. Each program runs from a copy in a fresh folder, whose path
// finds its Linux process.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include "harness.h"
#include "store/password.h"
#include "win/utf.h"

namespace {

struct Usage {
    double cpuSeconds = 0;
    long rssKb = 0, anonKb = 0;
};

// The Linux process whose command line holds marker (a path unique to this run).
std::optional<std::wstring> linuxProc(const std::string& marker) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(L"Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::wstring> found;
    do {
        const std::wstring name = fd.cFileName;
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        const std::wstring dir = L"Z:\\proc\\" + name;
        std::string cmd = e2e::readFile(dir + L"\\cmdline").value_or("");
        for (char& c : cmd)
            if (c == '\0') c = ' ';
        if (cmd.find(marker) != std::string::npos) found = dir;
    } while (!found && FindNextFileW(h, &fd));
    FindClose(h);
    return found;
}

Usage usage(const std::wstring& dir) {
    Usage u;
    const std::string stat = e2e::readFile(dir + L"\\stat").value_or("");
    // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
        if (i >= 14) ticks += std::atof(field.c_str());
    u.cpuSeconds = ticks / 100.0; // USER_HZ
    std::istringstream status(e2e::readFile(dir + L"\\status").value_or(""));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) u.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("RssAnon:", 0) == 0) u.anonKb = std::atol(line.c_str() + 8);
    }
    return u;
}

// This Wine prefix's server, which does the timer work of every program in it. Wine passes
// the Unix environment on, so WINEPREFIX tells which server is ours.
std::optional<std::wstring> wineServer() {
    wchar_t prefix[1024]{};
    if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024)) return std::nullopt;
    const std::string want = "WINEPREFIX=" + win::fromUtf16(prefix);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(L"Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::wstring> found;
    do {
        const std::wstring dir = std::wstring(L"Z:\\proc\\") + fd.cFileName;
        if (e2e::readFile(dir + L"\\comm").value_or("").rfind("wineserver", 0) != 0) continue;
        std::string env = e2e::readFile(dir + L"\\environ").value_or("");
        env.push_back('\0');
        if (env.find(want + '\0') != std::string::npos) found = dir;
    } while (!found && FindNextFileW(h, &fd));
    FindClose(h);
    return found;
}

std::wstring copyInto(const e2e::TempDir& dir, const std::wstring& exe, const wchar_t* name) {
    const std::wstring to = dir.file(name);
    CopyFileW(exe.c_str(), to.c_str(), FALSE);
    return to;
}

struct Measured {
    Usage before, after;
    double percent(int seconds) const { return 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds; }
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    e2e::TempDir appData, programs;
    SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
    store::savePassword("bench password");
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    const std::wstring trayExe = copyInto(programs, e2e::tesmarinExe(), L"tesmarin.exe");
    const std::wstring hiddenExe =
        copyInto(programs, e2e::binDir() + L"\\hidden_window.exe", L"hidden_window.exe");
    // Wine's command line shows the Windows path; its folder part is unique to this run.
    const std::string folder = win::fromUtf16(programs.path.substr(programs.path.find_last_of(L'\\') + 1));
    CreateDirectoryW((appData.path + L"\\Tesmarin").c_str(), nullptr);

    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) / 2,
                 GetSystemMetrics(SM_CYSCREEN) / 2); // away from the corner
    e2e::Process hidden = e2e::start(hiddenExe, L"");
    // Input now: the default idle lock (5 min) must not fire in a fresh Wine session, whose
    // last input can be days old.
    e2e::pressKey(VK_SHIFT);

    for (int corner : {0, 4}) {
        e2e::writeFile(appData.path + L"\\Tesmarin\\settings.json",
                       "{\"shownWelcome\": true, \"hotCorner\": " + std::to_string(corner) + "}");
        e2e::Process tray = e2e::start(trayExe, L"tray", {{L"APPDATA", appData.path}});
        Sleep(5000); // start-up done
        std::optional<std::wstring> dirs[3] = {linuxProc(folder + "\\tesmarin.exe"),
                                               linuxProc(folder + "\\hidden_window.exe"), wineServer()};
        if (!dirs[0] || !dirs[1]) {
            std::printf("could not find the programs under Z:\\proc\n");
            return 1;
        }
        Measured m[3];
        for (int i = 0; i < 3; ++i)
            if (dirs[i]) m[i].before = usage(*dirs[i]);
        Sleep(seconds * 1000);
        for (int i = 0; i < 3; ++i)
            if (dirs[i]) m[i].after = usage(*dirs[i]);
        std::printf("hot corner %s, %d s idle: tray CPU %.3f %% of one core (%.2f s), hidden window %.3f %% "
                    "(%.2f s), Wine server of the prefix %s\n",
                    corner ? "on" : "off", seconds, m[0].percent(seconds),
                    m[0].after.cpuSeconds - m[0].before.cpuSeconds, m[1].percent(seconds),
                    m[1].after.cpuSeconds - m[1].before.cpuSeconds,
                    dirs[2] ? (std::to_string(m[2].percent(seconds)).substr(0, 5) + " %").c_str()
                            : "not found");
        std::printf("  private memory (RssAnon): tray %ld kB, hidden window %ld kB, difference %+ld kB; "
                    "resident (VmRSS): tray %ld kB, hidden window %ld kB\n",
                    m[0].after.anonKb, m[1].after.anonKb, m[0].after.anonKb - m[1].after.anonKb,
                    m[0].after.rssKb, m[1].after.rssKb);
        std::fflush(stdout);
    }
    return 0;
}
