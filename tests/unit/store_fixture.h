// A private APPDATA (and working directory) for tests of the store's files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "harness.h"

struct StoreFixture : ::testing::Test {
    e2e::TempDir temp;
    std::wstring root = temp.path, appDir = temp.path + L"\\Tesmarin", oldCwd;

    void SetUp() override {
        wchar_t cwd[MAX_PATH]{};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        oldCwd = cwd;
        SetEnvironmentVariableW(L"APPDATA", root.c_str());
    }
    void TearDown() override {
        SetCurrentDirectoryW(oldCwd.c_str()); // a folder in use could not be removed
        SetEnvironmentVariableW(L"APPDATA", nullptr);
    }
    std::wstring file(const wchar_t* name) const { return appDir + L"\\" + name; }
};
