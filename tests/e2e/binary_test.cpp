// The built executable as Windows sees it: headers, imports and resources.
#include <gtest/gtest.h>
#include "harness.h"
#include <algorithm>
#include <cwctype>
#include <set>

namespace {

// nt points into bytes, so a copied Image would still point into the first one's text. It stays
// null when the file is missing or has no usable headers, and must be checked before at() or
// importedDlls(), which follow it unasked.
struct Image {
    std::string bytes;
    const IMAGE_NT_HEADERS64* nt = nullptr;

    explicit Image(const std::wstring& path) {
        bytes = e2e::readFile(path).value_or("");
        if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return;
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        // The offset comes from the file, so the whole header must fit before nt is set. The PE
        // signature is left to the test.
        if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
            bytes.size() < dos->e_lfanew + sizeof(IMAGE_NT_HEADERS64))
            return;
        nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    }
    // File offset of a relative virtual address, through the section table.
    const char* at(DWORD rva) const {
        auto* sec = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++sec) {
            DWORD size = std::max(sec->Misc.VirtualSize, sec->SizeOfRawData);
            if (rva >= sec->VirtualAddress && rva < sec->VirtualAddress + size) {
                // In the file a section lies elsewhere than in memory: with VirtualAddress 0x2000
                // and PointerToRawData 0x600, address 0x2010 is found at 0x610.
                size_t off = rva - sec->VirtualAddress + sec->PointerToRawData;
                return off < bytes.size() ? bytes.data() + off : nullptr;
            }
        }
        return nullptr;
    }
    // Walks the import table up to the descriptor without a name. DLLs loaded by a call at run
    // time do not appear here.
    std::set<std::wstring> importedDlls() const {
        std::set<std::wstring> dlls;
        const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(dir.VirtualAddress));
        for (; desc && desc->Name; ++desc) {
            std::wstring name;
            // Names are lower-cased because their spelling varies in case while the test compares
            // exactly.
            for (const char* p = at(desc->Name); p && *p; ++p)
                name += static_cast<wchar_t>(std::towlower(static_cast<unsigned char>(*p)));
            dlls.insert(name);
        }
        return dlls;
    }
};

TEST(Binary, GuiSubsystemX64AndSystemImportsOnly) {
    Image img(e2e::tesmarinExe());
    ASSERT_NE(img.nt, nullptr) << "not a PE image";
    EXPECT_EQ(img.nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(img.nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(img.nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_EQ(img.nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    const std::set<std::wstring> system = {L"kernel32.dll", L"user32.dll",   L"gdi32.dll",
                                           L"msimg32.dll",  L"secur32.dll",  L"shell32.dll",
                                           L"bcrypt.dll",   L"advapi32.dll", L"msvcrt.dll"};
    auto dlls = img.importedDlls();
    // Without this, a table that could not be read would pass the loop below with nothing to
    // check.
    EXPECT_FALSE(dlls.empty());
    for (const auto& dll : dlls)
        EXPECT_TRUE(system.count(dll)) << "unexpected import: " << std::string(dll.begin(), dll.end());
}

TEST(Binary, ScreenSaverCopyIsIdentical) {
    auto exe = e2e::readFile(e2e::tesmarinExe());
    auto scr = e2e::readFile(e2e::binDir() + L"\\tesmarin.scr");
    ASSERT_TRUE(exe && scr);
    // EXPECT_TRUE rather than EXPECT_EQ, which would print both binaries on a failure.
    EXPECT_TRUE(*exe == *scr);
}

// Maps the executable as data, so none of its code runs. module is null when that fails, and the
// tests assert on it before calling data().
struct Resources {
    HMODULE module;
    Resources() {
        module = LoadLibraryExW(e2e::tesmarinExe().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~Resources() {
        if (module) FreeLibrary(module);
    }
    // Gives a copy, since the locked bytes belong to the module and go with it; a resource that is
    // not there gives an empty string. FindResourceW takes the name before the type.
    std::string data(LPCWSTR type, LPCWSTR name) const {
        HRSRC r = FindResourceW(module, name, type);
        if (!r) return {};
        HGLOBAL g = LoadResource(module, r);
        return std::string(static_cast<const char*>(LockResource(g)), SizeofResource(module, r));
    }
};

#pragma pack(push, 2)
// An entry is 14 bytes as stored. Default packing would round the struct up to 16, and each step
// through the array would drift by two.
struct GroupIconEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Binary, IconGroupOneHoldsFiveSizesAt32Bits) {
    Resources res;
    ASSERT_NE(res.module, nullptr);
    std::string group = res.data(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The group begins with three WORDs, the last of them the count. Five entries make 6 + 5 * 14
    // = 76 bytes.
    WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        auto* e = reinterpret_cast<const GroupIconEntry*>(group.data() + 6 + i * sizeof(GroupIconEntry));
        // A byte cannot hold 256, so the format writes it as 0.
        int size = e->width == 0 ? 256 : e->width;
        EXPECT_EQ(e->height == 0 ? 256 : e->height, size);
        EXPECT_EQ(e->bitCount, 32) << size;
        // The group only describes the images; each lies in an RT_ICON resource of its own, found
        // by id.
        EXPECT_FALSE(res.data(RT_ICON, MAKEINTRESOURCEW(e->id)).empty()) << size;
        sizes.insert(size);
    }
    EXPECT_EQ(sizes, (std::set<int>{256, 64, 48, 32, 16}));
}

TEST(Binary, VersionBlockNamesTheProduct) {
    const std::wstring exe = e2e::tesmarinExe();
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
    // The strings sit under language 0409, US English, and code page 04B0, Unicode. The pointer
    // VerQueryValueW gives leads into block, so the text is copied out; a key that is not found
    // gives an empty string.
    auto query = [&](const wchar_t* key) {
        void* p = nullptr;
        UINT len = 0;
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (!VerQueryValueW(block.data(), path.c_str(), &p, &len) || !p) return std::wstring();
        return std::wstring(static_cast<const wchar_t*>(p));
    };
    EXPECT_EQ(query(L"FileDescription"), L"tesmarin screen saver");
    EXPECT_EQ(query(L"ProductName"), L"tesmarin");
    // Checked first because two missing versions would also be equal.
    EXPECT_FALSE(query(L"FileVersion").empty());
    EXPECT_EQ(query(L"FileVersion"), query(L"ProductVersion"));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root block holds the versions as numbers, stored apart from the strings above, so they
    // are compared on their own.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
}

TEST(Binary, ManifestDeclaresDpiAwarenessAndPlainRights) {
    Resources res;
    ASSERT_NE(res.module, nullptr);
    // Windows takes a program's manifest from id 1. It is searched as plain text here, so
    // rewriting it with other spacing, quotes or attribute order fails the test even if the
    // meaning stays the same.
    std::string m = res.data(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(m.empty());
    const char* expected[] = {
        ">true</dpiAware>",
        ">permonitorv2,system</dpiAwareness>",
        "level=\"asInvoker\"",
        "uiAccess=\"false\"",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10
    };
    for (const char* s : expected) EXPECT_NE(m.find(s), std::string::npos) << s;
}

} // namespace
