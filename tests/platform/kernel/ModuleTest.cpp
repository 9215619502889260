/*
 * Checks how libraries are found, loaded, queried and released, and how resources are registered
 * with a module and looked up again. System libraries answer with the platform's own functions,
 * while the test library is a real shared object that registers its resources as it loads. Loads
 * are counted, so a module stays usable until every successful load has been matched by
 * FreeLibrary. Error codes are read right after the failing call, before another call can replace
 * them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {
// Takes no arguments and returns intptr_t, so it can be registered as it is and called through a
// FARPROC without a cast.
intptr_t FakeMessageBox() {
    return 7;
}

// Function pointer casts go through void (*)() to keep -Wcast-function-type quiet.
template <class F> FARPROC AsProc(F* f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}
// The way back from AsProc. F is a plain function type such as int(int, int) and must match the
// real function, as nothing checks it; a null FARPROC stays null, so callers can still test the
// result.
template <class F> F* As(FARPROC f) {
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(f));
}
} // namespace

TEST(Modules, systemLibrariesResolveToBuiltInExportTables) {
    HMODULE kernel = LoadLibraryA("Kernel32.DLL");
    ASSERT_NE(nullptr, kernel);
    // Neither letter case nor a missing extension makes a different module: both spellings give
    // the same handle. This is a second load, which is why kernel is freed twice below.
    EXPECT_EQ(kernel, LoadLibraryA("KERNEL32"));
    EXPECT_EQ(AsProc(&CreateFileW), GetProcAddress(kernel, "CreateFileW"));
    EXPECT_EQ(AsProc(&GetFileAttributesW), GetProcAddress(kernel, "GetFileAttributesW"));
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    EXPECT_EQ(AsProc(&RegOpenKeyExW), GetProcAddress(advapi, "RegOpenKeyExW"));
    // Cleared first, so that 127, ERROR_PROC_NOT_FOUND, must come from the failed lookup.
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(kernel, "NoSuchEntryW"));
    EXPECT_EQ(127u, GetLastError());
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_TRUE(FreeLibrary(advapi));
}

TEST(Modules, subsystemsAddEntryPointsToBuiltInLibraries) {
    // The export is added before this test loads the library, and under another letter case than
    // the load uses; both must lead to the same table.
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
    // The upper-case Windows name has to lead to the file libQvltTestModule.so, whose path is
    // checked further down, although file names on the disk are case-sensitive.
    HMODULE lib = LoadLibraryA("QVLTTESTMODULE.DLL");
    ASSERT_NE(nullptr, lib) << GetLastError();
    EXPECT_EQ(lib, LoadLibraryW(u"QvltTestModule.dll"));
    auto add = As<int(int, int)>(GetProcAddress(lib, "QvltTestModuleAdd"));
    ASSERT_NE(nullptr, add);
    EXPECT_EQ(5, add(2, 3));
    // GetModuleHandleA only looks the module up and adds no reference, so the two loads above need
    // just two calls of FreeLibrary.
    EXPECT_EQ(lib, GetModuleHandleA("QvltTestModule.dll"));

    // The library registers this name as MEDIA_PLAY; the lower-case spelling must find it too.
    HRSRC bitmap = FindResourceA(lib, "media_play", RT_BITMAP);
    ASSERT_NE(nullptr, bitmap);
    // 16 characters and the terminating null, since the library registers sizeof its array. The
    // null is also what lets the bytes be compared as a string.
    EXPECT_EQ(17u, SizeofResource(lib, bitmap));
    EXPECT_STREQ("BM-picture-bytes",
                 static_cast<const char*>(LockResource(LoadResource(lib, bitmap))));
    HRSRC dialog = FindResourceW(lib, MAKEINTRESOURCEW(6000), (LPCWSTR)RT_DIALOG);
    ASSERT_NE(nullptr, dialog);
    EXPECT_STREQ("dialog-template",
                 static_cast<const char*>(LockResource(LoadResource(lib, dialog))));
    // "#6000" is the text form of the number 6000, so it must find the very same resource handle.
    EXPECT_EQ(dialog, FindResourceA(lib, "#6000", RT_DIALOG));
    EXPECT_EQ(nullptr, FindResourceA(lib, MAKEINTRESOURCE(6001), RT_DIALOG));
    // 1814 says that the type exists in the module but not this name; 1813 below says that the
    // module has no resource of that type at all.
    EXPECT_EQ(1814u, GetLastError());
    EXPECT_EQ(nullptr, FindResourceA(lib, MAKEINTRESOURCE(1), RT_MENU));
    EXPECT_EQ(1813u, GetLastError());

    char path[512];
    const DWORD n = GetModuleFileNameA(lib, path, sizeof(path));
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string::npos, std::string(path, n).find("libQvltTestModule.so"));
    char tiny[4];
    // A path that does not fit is cut: the result is the buffer size, 4, the error is 122,
    // ERROR_INSUFFICIENT_BUFFER, and the buffer holds three characters and a null in tiny[3].
    EXPECT_EQ(4u, GetModuleFileNameA(lib, tiny, 4));
    EXPECT_EQ(122u, GetLastError());
    EXPECT_EQ(0, tiny[3]);

    EXPECT_TRUE(FreeLibrary(lib));
    // This drops the last reference and unloads the library; from here on lib and bitmap are stale
    // values, used only to see them refused.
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
    // kData is static, so its address lies in the program's own image and identifies the program's
    // module. An address on the stack belongs to no module.
    HMODULE self = QvltModuleFromAddress(kData);
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(self, GetModuleHandleA(nullptr));
    // The size 4 counts the three letters and the terminating null.
    ASSERT_TRUE(QvltRegisterResource(self, RT_RCDATA, MAKEINTRESOURCE(3), kData, 4));
    // A null module means the program itself, so this must find what was registered under self.
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCE(3), RT_RCDATA);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(4u, SizeofResource(nullptr, r));
    WCHAR path[512];
    const DWORD n = GetModuleFileNameW(nullptr, path, 512);
    ASSERT_GT(n, 0u);
    // Only the part after the last slash is compared, so the test can run from any folder, but the
    // executable has to be called kernel_tests.
    EXPECT_EQ(u"kernel_tests",
              std::u16string(path, n).substr(std::u16string(path, n).rfind(u'/') + 1));
    EXPECT_FALSE(QvltRegisterResource(reinterpret_cast<HMODULE>(0x1234), RT_RCDATA, "X", kData, 4));
}

namespace {

std::string PathOfTestModule() {
    HMODULE lib = LoadLibraryA("QvltTestModule");
    char path[1024] = {};
    GetModuleFileNameA(lib, path, sizeof path);
    // The path has to be read before this, because the handle names no module once the last
    // reference is gone.
    FreeLibrary(lib);
    return path;
}

} // namespace

// Where a name is looked for: its own folder when it has one, else the
// program's folder, QVLT_LIBRARY_PATH's folders and the platform's; a file
// that is not a library is refused as such.
TEST(Modules, aLibraryIsFoundInItsFolderOrAlongTheLibraryPath) {
    qvlt::test::TempDir dir("modules");
    const std::string original = PathOfTestModule();
    ASSERT_FALSE(original.empty());
    // The copy gets a name that exists only in this folder, so a successful load proves that the
    // folder itself was searched.
    std::filesystem::copy_file(original, dir / "libQvltPlugin.so");
    std::filesystem::create_directory(dir / "more");
    // A file with the right kind of name but no library in it, to tell "found but unusable" apart
    // from "not found".
    std::ofstream(dir.Path("more/libJunk.so")) << "not a library";

    // A name with a folder is looked for in that folder only: more/QvltPlugin.dll fails although
    // the parent folder, which is on the search path, holds the library. A bare name goes along
    // the path, and "junk" shows that a file found there which is no library gives
    // ERROR_BAD_EXE_FORMAT.
    struct Case {
        const char* name;
        std::string library;
        const char* searchPath; // nullptr: unset
        DWORD error;            // 0: loads
    } const cases[] = {
        {"full path, Windows name", dir.Path("qvltplugin.dll"), nullptr, 0},
        {"full path, backslashes", dir.Root().string() + "\\QVLTPLUGIN", nullptr, 0},
        {"full path, file name", dir.Path("libQvltPlugin.so"), nullptr, 0},
        {"folder of the name only", dir.Path("more/QvltPlugin.dll"), nullptr, ERROR_MOD_NOT_FOUND},
        {"along the library path", "QvltPlugin.dll", nullptr, 0},
        {"not on the path", "QvltPlugin.dll", "", ERROR_MOD_NOT_FOUND},
        {"not a library", dir.Path("more/Junk.dll"), nullptr, ERROR_BAD_EXE_FORMAT},
        {"not a library, on the path", "junk", nullptr, ERROR_BAD_EXE_FORMAT},
        {"empty name", "", nullptr, ERROR_MOD_NOT_FOUND},
    };
    // The list begins with two empty entries and ends with another, which must not disturb the
    // search of the two real folders.
    const std::string searchPath = "::" + dir.Root().string() + ":" + dir.Path("more") + ":";
    for (const Case& c : cases) {
        // A null searchPath in a row selects the list built above, while the row with "" sets the
        // variable to an empty value, so that the bare name is no longer found.
        setenv("QVLT_LIBRARY_PATH", c.searchPath ? c.searchPath : searchPath.c_str(), 1);
        SetLastError(0);
        HMODULE lib = LoadLibraryExA(c.library.c_str(), nullptr, 0);
        if (c.error) {
            EXPECT_EQ(nullptr, lib) << c.name;
            EXPECT_EQ(c.error, GetLastError()) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, lib) << c.name << ": " << GetLastError();
        char path[1024];
        GetModuleFileNameA(lib, path, sizeof path);
        // The loaded path comes back with links resolved, so the expected one is made canonical as
        // well; otherwise a temporary folder reached through a link would fail the comparison.
        EXPECT_EQ(std::filesystem::canonical(dir / "libQvltPlugin.so").string(), path) << c.name;
        auto add = As<int(int, int)>(GetProcAddress(lib, "QvltTestModuleAdd"));
        ASSERT_NE(nullptr, add) << c.name;
        EXPECT_EQ(7, add(3, 4));
        // Each row unloads the library again, so that the next one has to find the file by its own
        // name.
        EXPECT_TRUE(FreeLibrary(lib));
    }
    // The variable belongs to the whole process and would otherwise reach later tests. The load
    // below must succeed without it.
    unsetenv("QVLT_LIBRARY_PATH");
    HMODULE wide = LoadLibraryExW(u"QvltTestModule.dll", nullptr, 0);
    EXPECT_NE(nullptr, wide);
    EXPECT_EQ(wide, GetModuleHandleW(u"QVLTTESTMODULE"));
    EXPECT_TRUE(FreeLibrary(wide));
}

TEST(Modules, callsWithoutANameOrPlaceAreRefused) {
    // A valid handle, so that the two GetProcAddress failures below are due to the missing name
    // and to the ordinal.
    HMODULE kernel = LoadLibraryA("kernel32");
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryA(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(kernel, nullptr));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddress(kernel, MAKEINTRESOURCE(1))); // no ordinals
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    char a[8];
    SetLastError(0);
    // No room even for the terminating null: nothing is written and the length is 0. A null buffer
    // and an unknown module below give 0 too.
    EXPECT_EQ(0u, GetModuleFileNameA(nullptr, a, 0));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, nullptr, 8));
    EXPECT_EQ(0u, GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), a, 8));
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceA(nullptr, nullptr, RT_BITMAP));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW(nullptr, u"X", nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, QvltModuleFromAddress(nullptr));
    EXPECT_EQ(DWORD(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_FALSE(FreeResource(nullptr));
    FreeLibrary(kernel);
}

// "#n" names the number n up to 0xFFFF; anything else is a name, upper-cased.
TEST(Modules, resourceNamesWithANumberSignAreIdsWithinSixteenBits) {
    static const char kOne[] = "one", kTwo[] = "two", kThree[] = "three";
    HMODULE self = QvltModuleFromAddress(kOne);
    // 65535 is 0xFFFF, the highest number an id can have, so the text "#65535" must find it.
    ASSERT_TRUE(QvltRegisterResource(self, RT_RCDATA, MAKEINTRESOURCE(65535), kOne, 4));
    // One above the limit, so the whole text, number sign included, becomes an ordinary name.
    ASSERT_TRUE(QvltRegisterResource(self, RT_RCDATA, "#65536", kTwo, 4));
    // A letter after the digits also makes this a name, kept as "#12A". Looking up "#12" must not
    // match its beginning, because that means the number 12, which has no resource here.
    ASSERT_TRUE(QvltRegisterResource(self, RT_RCDATA, "#12a", kThree, 6));
    struct Case {
        const char16_t* name;
        const char* expected; // nullptr: not found
    } const cases[] = {
        {u"#65535", kOne}, {u"#65536", kTwo}, {u"#12A", kThree}, {u"#12", nullptr}, {u"#", nullptr},
    };
    for (const Case& c : cases) {
        HRSRC r = FindResourceW(nullptr, c.name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
        if (!c.expected) {
            EXPECT_EQ(nullptr, r);
            continue;
        }
        ASSERT_NE(nullptr, r);
        EXPECT_STREQ(c.expected, static_cast<const char*>(LockResource(LoadResource(nullptr, r))));
    }
    EXPECT_FALSE(QvltRegisterResource(self, RT_RCDATA, "X", nullptr, 4));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    // A resource needs both data and a type; the call above leaves out the first, this one the
    // second.
    EXPECT_FALSE(QvltRegisterResource(self, nullptr, "X", kOne, 4));
}
