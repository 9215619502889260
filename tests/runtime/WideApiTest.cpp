/*
 * Checks the table of wide entry points and the wrappers that call through it. The first tests
 * walk the library and entry lists and compare each slot after loading and after freeing. The
 * fixture tests register spies as exports, reload the table so its slots take them, call a wrapper
 * with UTF-8 text and read from the shared g_seen what reached the spy. Table, exports, platform
 * answer and code page are shared by the whole process, so whatever a test changes has to be put
 * back before the next one runs.
 */
#include "module/runtime/WideApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace {

// The test makes no load call itself. Tests that free the table load it again, so the check does
// not depend on running first.
TEST(AWideApiTable, isLoadedWhenTheModuleStarts) {
    EXPECT_TRUE(g_WideApi.bLoaded);
}

TEST(AWideApiTable, resolvesEveryRowFromItsLibraryAndFreesThemAll) {
    // Starts from an empty table, so the slots compared below were filled by this load and not
    // left by an earlier one.
    FreeWideApiTable();
    LoadWideApiTable();
    ASSERT_TRUE(g_WideApi.bLoaded);
    std::set<std::string> names;
    int libraries = 0;
    // Both lists end at a row whose name is null. The rows hold pointers to members, so
    // g_WideApi.*lib->handle reads the table field that the row describes.
    for (const WideApiLibrary* lib = g_WideApiLibraries; lib->name; ++lib, ++libraries) {
        HMODULE handle = g_WideApi.*lib->handle;
        ASSERT_NE(nullptr, handle) << lib->name;
        for (const WideApiEntry* e = lib->entries; e->name; ++e) {
            EXPECT_EQ('W', std::string(e->name).back()) << e->name;
            // insert() reports false for a name already in the set, which catches a row repeated
            // under the same or another library.
            EXPECT_TRUE(names.insert(e->name).second) << e->name << " listed twice";
            // A null slot passes when the library lacks the name too, since both sides are then
            // null. That is why some slots are checked for null separately below.
            EXPECT_EQ(GetProcAddress(handle, e->name), g_WideApi.*e->slot) << e->name;
        }
    }
    // Adding or removing a library or row means changing these two counts as well.
    EXPECT_EQ(7, libraries);
    EXPECT_EQ(59u, names.size());
    // The three entry points the module calls are there on this system.
    EXPECT_NE(nullptr, g_WideApi.pfnCreateFileW);
    EXPECT_NE(nullptr, g_WideApi.pfnGetFileAttributesW);

    FreeWideApiTable();
    EXPECT_FALSE(g_WideApi.bLoaded);
    // The lists themselves survive the freeing; only the handles and slots they point at in
    // g_WideApi are cleared.
    for (const WideApiLibrary* lib = g_WideApiLibraries; lib->name; ++lib) {
        EXPECT_EQ(nullptr, g_WideApi.*lib->handle) << lib->name;
        for (const WideApiEntry* e = lib->entries; e->name; ++e)
            EXPECT_EQ(nullptr, g_WideApi.*e->slot) << e->name;
    }
    // Later tests in the same process expect a loaded table.
    LoadWideApiTable();
}

// What the spies saw of the last call.
struct Seen {
    // Wide spies fill wide1 and wide2, 8-bit spies narrow1 and narrow2, so the filled pair shows
    // which kind of call was made.
    std::u16string wide1, wide2;
    std::string narrow1, narrow2;
    // The flags field holds the file flags from SpyCreateFileW but the window style from the two
    // window spies.
    DWORD access = 0, share = 0, creation = 0, flags = 0;
    UINT type = 0;
    // Reads 1 once a spy has run and 0 if none has since the last reset, because each spy clears
    // the struct before it counts.
    int calls = 0;
} g_seen;

HANDLE WINAPI SpyCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                             DWORD creation, DWORD flags, HANDLE) {
    g_seen = {};
    g_seen.wide1 = path;
    g_seen.access = access;
    g_seen.share = share;
    g_seen.creation = creation;
    g_seen.flags = flags;
    ++g_seen.calls;
    // Set last, after the string copies, so that nothing in the spy can overwrite the error the
    // test reads back.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

DWORD WINAPI SpyGetFileAttributesW(LPCWSTR path) {
    g_seen = {};
    g_seen.wide1 = path;
    ++g_seen.calls;
    return FILE_ATTRIBUTE_ARCHIVE;
}

int WINAPI SpyMessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_seen = {};
    g_seen.wide1 = text;
    g_seen.wide2 = caption;
    g_seen.type = type;
    ++g_seen.calls;
    // Differs from the 7 of SpyMessageBoxA, so the result alone tells which of the two was called.
    return 6;
}

int WINAPI SpyMessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    g_seen = {};
    g_seen.narrow1 = text;
    g_seen.narrow2 = caption;
    g_seen.type = type;
    ++g_seen.calls;
    return 7;
}

HWND WINAPI SpyCreateWindowExW(DWORD, LPCWSTR className, LPCWSTR name, DWORD style, int, int, int,
                               int, HWND, HMENU, HINSTANCE, LPVOID) {
    g_seen = {};
    g_seen.wide1 = className;
    g_seen.wide2 = name;
    g_seen.flags = style;
    ++g_seen.calls;
    // A made-up handle that is only compared; SpyCreateWindowExA returns 0x5678 instead.
    return reinterpret_cast<HWND>(0x1234);
}

HWND WINAPI SpyCreateWindowExA(DWORD, LPCSTR className, LPCSTR name, DWORD style, int, int, int,
                               int, HWND, HMENU, HINSTANCE, LPVOID) {
    g_seen = {};
    g_seen.narrow1 = className;
    g_seen.narrow2 = name;
    g_seen.flags = style;
    ++g_seen.calls;
    return reinterpret_cast<HWND>(0x5678);
}

// Gives spies of different signatures the one type the export registry takes. The pointer must be
// cast back to its real signature before it is called.
template <typename F> FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// The original stays null until SetUp looks it up, and TearDown registers it again.
struct Export {
    const char* library;
    const char* name;
    FARPROC spy;
    FARPROC original;
};

// Puts spies in place of the system's entry points and the platform test's
// answer in the test's hands; restores both afterwards.
class AWideWrapper : public testing::Test {
protected:
    // The 8-bit file calls have no spy here, so file wrappers outside the NT family reach the real
    // system.
    Export m_exports[6] = {
        {"Kernel32.DLL", "CreateFileW", Proc(&SpyCreateFileW), nullptr},
        {"Kernel32.DLL", "GetFileAttributesW", Proc(&SpyGetFileAttributesW), nullptr},
        {"USER32.DLL", "MessageBoxW", Proc(&SpyMessageBoxW), nullptr},
        {"USER32.DLL", "MessageBoxA", Proc(&SpyMessageBoxA), nullptr},
        {"USER32.DLL", "CreateWindowExW", Proc(&SpyCreateWindowExW), nullptr},
        {"USER32.DLL", "CreateWindowExA", Proc(&SpyCreateWindowExA), nullptr},
    };

    void SetUp() override {
        for (Export& e : m_exports) {
            HMODULE lib = LoadLibraryA(e.library);
            // Has to be read before the spy is registered; otherwise the lookup could return the
            // spy and TearDown would restore that.
            e.original = GetProcAddress(lib, e.name);
            FreeLibrary(lib);
            QvltRegisterBuiltinExport(e.library, e.name, e.spy);
        }
        // Slots filled before the registration still hold the system's entry points, so the table
        // is emptied and filled again.
        FreeWideApiTable();
        LoadWideApiTable();
        g_seen = {};
    }

    void TearDown() override {
        // All exports go back before the table is reloaded, or the slots would keep pointing at
        // spies in the next test.
        for (Export& e : m_exports)
            QvltRegisterBuiltinExport(e.library, e.name, e.original);
        FreeWideApiTable();
        LoadWideApiTable();
        UseNt(true);
        QvltSetCodePageForTesting(0);
    }

    // Sets the platform answer and clears the flag that marks it as already tested, so the next
    // check asks again instead of keeping an earlier result.
    static void UseNt(bool nt) {
        QvltSetPlatformNtForTesting(nt);
        g_bIsNtTested = false;
    }
};

// The path is UTF-8 and asked is the UTF-16 text the spy must receive. The name becomes part of
// the test's name, so it has to be unique and alphanumeric.
struct AttributesCase {
    const char* name;
    std::string path;
    std::u16string asked;
};

class AWideAttributesCall : public AWideWrapper,
                            public testing::WithParamInterface<AttributesCase> {};

TEST_P(AWideAttributesCall, asksForTheLongPathUnlessItIsANetworkPath) {
    UseNt(true);
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_ARCHIVE), GetFileAttributesU(GetParam().path));
    EXPECT_EQ(1, g_seen.calls);
    EXPECT_EQ(GetParam().asked, g_seen.wide1);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AWideAttributesCall,
    testing::Values(AttributesCase{"DrivePath", "C:\\dir\\file.jpg", u"\\\\?\\C:\\dir\\file.jpg"},
                    AttributesCase{"NetworkPath", "\\\\server\\share\\file.jpg",
                                   u"\\\\server\\share\\file.jpg"},
                    AttributesCase{"NonAsciiPath", "C:\\\xE5\x86\x99\xE7\x9C\x9F.jpg",
                                   u"\\\\?\\C:\\\u5199\u771F.jpg"},
                    AttributesCase{"PosixPath", "/tmp/a.jpg", u"/tmp/a.jpg"}),
    [](const testing::TestParamInfo<AttributesCase>& info) { return info.param.name; });

TEST_F(AWideWrapper, opensFilesWithThePathAsGiven) {
    UseNt(true);
    EXPECT_EQ(INVALID_HANDLE_VALUE,
              CreateFileU("C:\\dir\\\xC3\xBC.jpg", GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Stops here if the spy was not reached, as the fields below would then hold only defaults.
    ASSERT_EQ(1, g_seen.calls);
    EXPECT_EQ(u"C:\\dir\\\u00FC.jpg", g_seen.wide1);
    EXPECT_EQ(DWORD(GENERIC_READ), g_seen.access);
    EXPECT_EQ(DWORD(FILE_SHARE_READ), g_seen.share);
    EXPECT_EQ(DWORD(OPEN_EXISTING), g_seen.creation);
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_NORMAL), g_seen.flags);
    // The wrapper reports the system's failure as it is.
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
}

// The results 6 and 0x1234 come from the wide spies, and the type and style bits must arrive
// unaltered.
TEST_F(AWideWrapper, showsMessagesAndMakesWindowsThroughTheWideCalls) {
    UseNt(true);
    EXPECT_EQ(6, MessageBoxU(nullptr, "\xE6\x97\xA5 text", "caption", 0x30));
    EXPECT_EQ(u"\u65E5 text", g_seen.wide1);
    EXPECT_EQ(u"caption", g_seen.wide2);
    EXPECT_EQ(0x30u, g_seen.type);

    EXPECT_EQ(reinterpret_cast<HWND>(0x1234),
              CreateWindowExU(0, "ToolWindow_00ab", "\xC3\xBC", 0x40000000, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr));
    EXPECT_EQ(u"ToolWindow_00ab", g_seen.wide1);
    EXPECT_EQ(u"\u00FC", g_seen.wide2);
    EXPECT_EQ(0x40000000u, g_seen.flags);
}

// UTF-8 is turned into the code page first: in 1252 the two bytes C3 A9 become the single byte E9,
// and C3 BC becomes FC. The results 7 and 0x5678 prove that the 8-bit spies answered.
TEST_F(AWideWrapper, usesTheAnsiCallsOutsideTheNtFamily) {
    UseNt(false);
    QvltSetCodePageForTesting(1252);
    EXPECT_FALSE(IsNtPlatform());
    EXPECT_EQ(7, MessageBoxU(nullptr, "caf\xC3\xA9", "\xC3\xBC", 0));
    EXPECT_EQ("caf\xE9", g_seen.narrow1);
    EXPECT_EQ("\xFC", g_seen.narrow2);

    EXPECT_EQ(reinterpret_cast<HWND>(0x5678), CreateWindowExU(0, "Cls", "\xC3\xBC", 0, 0, 0, 1, 1,
                                                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("Cls", g_seen.narrow1);
    EXPECT_EQ("\xFC", g_seen.narrow2);

    // A character the code page lacks empties the whole text.
    MessageBoxU(nullptr, "\xE6\x97\xA5", "ok", 0);
    // Each text is converted on its own, so the caption survives although the message is lost.
    EXPECT_EQ("", g_seen.narrow1);
    EXPECT_EQ("ok", g_seen.narrow2);
}

TEST_F(AWideWrapper, failsLikeTheSystemWhileAnEntryPointIsMissingAndFindsItOnceRegistered) {
    UseNt(true);
    // Registering null takes the export away, and the reload that follows then leaves its slot
    // empty.
    QvltRegisterBuiltinExport("USER32.DLL", "CreateWindowExW", nullptr);
    QvltRegisterBuiltinExport("USER32.DLL", "MessageBoxW", nullptr);
    FreeWideApiTable();
    LoadWideApiTable();
    ASSERT_EQ(nullptr, g_WideApi.pfnCreateWindowExW);

    // Clears the error first, so the code checked below must come from this call.
    SetLastError(0);
    EXPECT_EQ(nullptr,
              CreateWindowExU(0, "Cls", "name", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    SetLastError(0);
    EXPECT_EQ(0, MessageBoxU(nullptr, "text", "caption", 0));
    EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
    // MessageBoxA and CreateWindowExA are still registered, so zero also shows that the wrappers
    // do not fall back to the 8-bit calls on NT.
    EXPECT_EQ(0, g_seen.calls);

    // A window system that registers its entry points later is found then.
    QvltRegisterBuiltinExport("USER32.DLL", "CreateWindowExW", Proc(&SpyCreateWindowExW));
    // The table is not reloaded after the registration, so the wrapper itself has to look up the
    // empty slot again.
    EXPECT_EQ(reinterpret_cast<HWND>(0x1234),
              CreateWindowExU(0, "Cls", "name", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Cls", g_seen.wide1);
}

// A file with a Latin name, found through the 8-bit calls by its
// code-page name.
TEST_F(AWideWrapper, findsFilesThroughTheAnsiCallsOutsideTheNtFamily) {
    qvlt::test::TempDir dir("wide");
    // The file is created under its UTF-8 name, but the 8-bit calls receive caf, E9, .jpg. Finding
    // it requires the system to read that byte by code page 1252.
    const std::string path = dir.Path("caf\xC3\xA9.jpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);

    UseNt(false);
    QvltSetCodePageForTesting(1252);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesU(path));
    HANDLE h = CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // The Japanese name cannot be written in code page 1252: the system sees
    // an empty path and fails.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesU(dir.Path("\xE6\x97\xA5")));
    // The real 8-bit calls did the work; a nonzero count would mean that a wide spy had been
    // called.
    EXPECT_EQ(0, g_seen.calls);
}

} // namespace
