// Prints how long the password store's key derivation takes (median of several runs).
#include <windows.h>
#include <bcrypt.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "store/password.h"

namespace {

// Times each run on its own and returns the middle of the sorted times, so one slow run does not
// shift the figure: with 5 runs it is index 2, the third smallest. An even count gives the upper
// of the two middle values. `runs` must be at least 1, or the last line indexes an empty vector.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    for (int i = 0; i < runs; ++i) {
        QueryPerformanceCounter(&a);
        work();
        QueryPerformanceCounter(&b);
        ms.push_back(1000.0 * double(b.QuadPart - a.QuadPart) / double(freq.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// PBKDF2 as a loop over one reusable HMAC keyed with the password, for comparison with
// the system's own derivation.
std::string pbkdf2Loop(std::string_view password, std::string_view salt, ULONG iterations) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The reusable flag lets BCryptFinishHash put the handle back to its keyed start, so one
    // handle serves all rounds without keying again.
    BCryptCreateHash(alg, &hash, nullptr, 0, (PUCHAR)password.data(), (ULONG)password.size(),
                     BCRYPT_HASH_REUSABLE_FLAG);
    std::string block(salt);
    // The length 4 is needed: without it the string would end at the first zero byte and nothing
    // would be appended. This is block number 1, big-endian; one 32-byte block is all this loop
    // derives.
    block += std::string("\0\0\0\1", 4);
    UCHAR u[32], t[32];
    BCryptHashData(hash, (PUCHAR)block.data(), (ULONG)block.size(), 0);
    BCryptFinishHash(hash, u, 32, 0);
    std::copy(u, u + 32, t);
    // Starts at 1 because the first round ran above: 200000 iterations make 199999 passes here.
    for (ULONG i = 1; i < iterations; ++i) {
        BCryptHashData(hash, u, 32, 0);
        BCryptFinishHash(hash, u, 32, 0);
        for (int k = 0; k < 32; ++k) t[k] ^= u[k];
    }
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return std::string(reinterpret_cast<char*>(t), 32);
}

} // namespace

int main() {
    wchar_t temp[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"tesmarin-bench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    // Must come before savePassword, so the bench's password lands in this per-process folder.
    SetEnvironmentVariableW(L"APPDATA", dir.c_str());

    const int runs = 5;
    const std::string salt = "0123456789abcdef";
    double cng = medianMs(runs, [&] { store::pbkdf2("bench password", salt, 200000, 32); });
    double loop = medianMs(runs, [&] { pbkdf2Loop("bench password", salt, 200000); });
    bool same = pbkdf2Loop("bench password", salt, 1000) == store::pbkdf2("bench password", salt, 1000, 32);
    double save = medianMs(runs, [] { store::savePassword("bench password"); });
    // Reads what the save runs left, so it has to follow them.
    double verify = medianMs(runs, [] { store::verify("bench password"); });
    std::printf("pbkdf2 200000 rounds, system derivation: %.1f ms (median of %d)\n", cng, runs);
    std::printf("pbkdf2 200000 rounds, reusable HMAC loop: %.1f ms%s\n", loop, same ? "" : " (MISMATCH)");
    std::printf("savePassword: %.1f ms\n", save);
    std::printf("verify:       %.1f ms\n", verify);

    // RemoveDirectoryW takes only empty folders, hence file first, then inner folder, then outer.
    DeleteFileW((dir + L"\\Tesmarin\\password.json").c_str());
    RemoveDirectoryW((dir + L"\\Tesmarin").c_str());
    RemoveDirectoryW(dir.c_str());
    return 0;
}
