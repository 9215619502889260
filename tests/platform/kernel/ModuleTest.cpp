#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {
intptr_t FakeMessageBox() {
    return 7;
}

// Function pointer casts go through void (*)() to keep -Wcast-function-type quiet.
template <class F> FARPROC AsProc(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}
template <class F> F* As(FARPROC f) {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(f));
}
} // namespace

TEST(Modules, systemLibrariesResolveToBuiltInExportTables) {
    HMODULE kernel = LoadLibraryA("Kernel32.DLL");
    ASSERT_NE(nullptr, kernel);
    EXPECT_EQ(kernel, LoadLibraryA("KERNEL32"));
    EXPECT_EQ(AsProc(&CreateFileW), GetProcAddress(kernel, "CreateFileW"));
    EXPECT_EQ(AsProc(&GetFileAttributesW), GetProcAddress(kernel, "GetFileAttributesW"));
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    EXPECT_EQ(AsProc(&RegOpenKeyExW), GetProcAddress(advapi, "RegOpenKeyExW"));
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(kernel, "NoSuchEntryW"));
    EXPECT_EQ(127u, GetLastError());
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(advapi));
}

TEST(Modules, subsystemsAddEntryPointsToBuiltInLibraries) {
    QvltRegisterBuiltinExport("USER32.DLL", "QvltTestMessageBoxW", &FakeMessageBox);
    HMODULE user = LoadLibraryA("user32.dll");
    ASSERT_NE(nullptr, user);
    FARPROC proc = GetProcAddress(user, "QvltTestMessageBoxW");
    ASSERT_NE(nullptr, proc);
    EXPECT_EQ(7, proc());
    for (const char* name : {"GDI32.DLL", "Shell32.dll", "Comdlg32.dll", "Version.dll"})
        EXPECT_NE(nullptr, LoadLibraryA(name)) << name;
}

TEST(Modules, projectLibraryLoadsByItsWindowsNameAndRegistersItsResources) {
    HMODULE lib = LoadLibraryA("QVLTTESTMODULE.DLL");
    ASSERT_NE(nullptr, lib) << GetLastError();
    EXPECT_EQ(lib, LoadLibraryW(u"QvltTestModule.dll"));
    auto add = As<int(int, int)>(GetProcAddress(lib, "QvltTestModuleAdd"));
    ASSERT_NE(nullptr, add);
    EXPECT_EQ(5, add(2, 3));
    EXPECT_EQ(lib, GetModuleHandleA("QvltTestModule.dll"));

    HRSRC bitmap = FindResourceA(lib, "media_play", RT_BITMAP);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(17u, SizeofResource(lib, bitmap));
    EXPECT_STREQ("BM-picture-bytes",
                 static_cast<const char*>(LockResource(LoadResource(lib, bitmap))));
    HRSRC dialog = FindResourceW(lib, MAKEINTRESOURCEW(6000), (LPCWSTR)RT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_STREQ("dialog-template",
                 static_cast<const char*>(LockResource(LoadResource(lib, dialog))));
    EXPECT_EQ(dialog, FindResourceA(lib, "#6000", RT_DIALOG));
    EXPECT_EQ(nullptr, FindResourceA(lib, MAKEINTRESOURCE(6001), RT_DIALOG));
    EXPECT_EQ(1814u, GetLastError());
    EXPECT_EQ(nullptr, FindResourceA(lib, MAKEINTRESOURCE(1), RT_MENU));
    EXPECT_EQ(1813u, GetLastError());

    char path[512];
    const DWORD n = GetModuleFileNameA(lib, path, sizeof(path));
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string::npos, std::string(path, n).find("libQvltTestModule.so"));
    char tiny[4];
    EXPECT_EQ(4u, GetModuleFileNameA(lib, tiny, 4));
    EXPECT_EQ(122u, GetLastError());
    EXPECT_EQ(0, tiny[3]);

    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_TRUE(FreeLibrary(lib));
    // Unloaded: the handle and its resources are gone, without a crash.
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(lib, "QvltTestModuleAdd"));
    EXPECT_EQ(6u, GetLastError());
    EXPECT_EQ(nullptr, LoadResource(lib, bitmap));
    EXPECT_FALSE(FreeLibrary(lib));

    // Loading again registers the resources afresh.
    HMODULE again = LoadLibraryA("QvltTestModule.dll");
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, FindResourceA(again, "MEDIA_PLAY", RT_BITMAP));
    FreeLibrary(again);
}

TEST(Modules, missingLibraryFailsWithModNotFound) {
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryA("NoSuchLibrary.dll"));
    EXPECT_EQ(126u, GetLastError());
    EXPECT_EQ(nullptr, GetModuleHandleA("NoSuchLibrary.dll"));
}

TEST(Modules, programModuleCarriesItsOwnResourcesAndPath) {
    static const char kData[] = "abc";
    HMODULE self = QvltModuleFromAddress(kData);
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(self, GetModuleHandleA(nullptr));
    ASSERT_TRUE(QvltRegisterResource(self, RT_RCDATA, MAKEINTRESOURCE(3), kData, 4));
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(3), RT_RCDATA);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4u, SizeofResource(nullptr, r));
    WCHAR path[512];
    const DWORD n = GetModuleFileNameW(nullptr, path, 512);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(u"kernel_tests",
              std::u16string(path, n).substr(std::u16string(path, n).rfind(u'/') + 1));
    EXPECT_FALSE(QvltRegisterResource(reinterpret_cast<HMODULE>(0x1234), RT_RCDATA, "X", kData, 4));
}
