// Prints lock start-up time next to a minimal full-screen program, and the lock's CPU
// use while it shows the clock. Usage: lock_bench [seconds of CPU sampling, default 60]
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "harness.h"
#include "store/password.h"

namespace {

double nowMs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * double(c.QuadPart) / double(f.QuadPart);
}

// Time from process start to the first painted pixel of a window of the class.
double startMs(const std::wstring& exe, const std::wstring& args, const wchar_t* cls,
               const std::wstring& appData) {
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const double t0 = nowMs();
    e2e::Process p = e2e::start(exe, args, {{L"APPDATA", appData}});
    double painted = -1;
    // Polled every millisecond, pixel first: the harness's 20 ms steps would be a third of
    // what is measured.
    while (nowMs() - t0 < 20000) {
        if (e2e::pixelAt(W / 2, H - 5) != RGB(0, 0, 0)) {
            painted = nowMs() - t0;
            break;
        }
        Sleep(1);
    }
    if (!e2e::waitWindow(p.pid, cls, 5000)) painted = -1; // something else painted the screen
    p.kill();
    Sleep(300);
    return painted;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int sampleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    e2e::TempDir appData;
    SetEnvironmentVariableW(L"APPDATA", appData.path.c_str());
    store::savePassword("bench password");
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    const std::wstring minimal = e2e::binDir() + L"\\minimal_window.exe";
    const int runs = 15;

    auto measure = [&](const char* label) {
        std::vector<double> lockRuns, minimalRuns;
        for (int i = 0; i < runs; ++i) {
            minimalRuns.push_back(startMs(minimal, L"", L"MinimalWindow", appData.path));
            lockRuns.push_back(startMs(e2e::tesmarinExe(), L"/s", L"TesmarinLock", appData.path));
        }
        const double l = median(lockRuns), m = median(minimalRuns);
        std::printf(
            "start to first paint, %s: lock %.0f ms, minimal window %.0f ms, ratio %.2f (medians of %d)\n",
            label, l, m, l / m, runs);
    };
    measure("no wallpaper");

    const std::wstring image = appData.file(L"wall.bmp");
    e2e::writeBmp(image, 3840, 2160, [](int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF); });
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(image.c_str()), 0);
    measure("3840x2160 wallpaper");
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), 0);

    // CPU use is sampled from outside (Wine does not report another process's times).
    if (sampleSeconds > 0) {
        e2e::Process lock = e2e::startTesmarin(L"/s", appData.path);
        e2e::waitWindow(lock.pid, L"TesmarinLock", 20000);
        std::printf("locked for %d s\n", sampleSeconds);
        std::fflush(stdout);
        Sleep((sampleSeconds + 15) * 1000);
    }
    return 0;
}
