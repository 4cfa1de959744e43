// A private APPDATA (and working directory) for tests of the store's files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

struct StoreFixture : ::testing::Test {
    std::wstring root, appDir, oldCwd;

    void SetUp() override {
        wchar_t base[MAX_PATH]{}, cwd[MAX_PATH]{};
        GetTempPathW(MAX_PATH, base);
        GetCurrentDirectoryW(MAX_PATH, cwd);
        oldCwd = cwd;
        static int counter = 0;
        root = std::wstring(base) + L"tesmarin-unit-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++counter);
        CreateDirectoryW(root.c_str(), nullptr);
        SetEnvironmentVariableW(L"APPDATA", root.c_str());
        appDir = root + L"\\Tesmarin";
    }
    void TearDown() override {
        SetCurrentDirectoryW(oldCwd.c_str());
        SetEnvironmentVariableW(L"APPDATA", nullptr);
        removeTree(root);
    }
    std::wstring file(const wchar_t* name) const { return appDir + L"\\" + name; }

    static void removeTree(const std::wstring& dir) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = fd.cFileName;
                if (name == L"." || name == L"..") continue;
                std::wstring full = dir + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
};
