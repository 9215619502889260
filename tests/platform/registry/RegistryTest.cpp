/*
 * Runs Windows registry calls on a POSIX host, where keys and values live in one text file. The
 * fixture points QVLT_REGISTRY_FILE into a temporary directory before a test body starts, so the
 * helpers, forked children and direct reads of the file all meet there. Results are checked
 * through the API, from the same or another process, or by looking at the file and its directory.
 * The last test skips the fixture and asks how the path is picked from the environment.
 */
#include "platform/registry/RegistryStore.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TempDir.h"

using qvlt::test::TempDir;

namespace {

const char* kSettings = "SOFTWARE\\Veldrian\\RavelinViewerS\\1.0\\CurrentSettings";

// Binary mode keeps the bytes exact for comparison. A file that can't be opened gives an empty
// string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Creates the key if it is missing and closes it before returning, so no handle outlives the call.
// The code of the failing step comes back.
LONG WriteDword(const char* subKey, const char* name, DWORD value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    return rc;
}

// Opens without creating, so a missing key and a missing value both come back as error 2. The
// stored type is fetched but not compared.
LONG ReadDword(const char* subKey, const char* name, DWORD* value) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD size = 4, type = 0;
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc;
}

// Returns the exit code of body run in a forked child, or 255 if the child did not exit normally.
// A failed EXPECT in the child would be recorded in its own copy of the test state, so body must
// report through its return value, which has to fit in 8 bits.
template <class F> int RunInChild(F body) {
    const pid_t pid = fork();
    // _exit ends the child at once, so no destructors run on its copy of the fixture and it never
    // goes back into the test runner.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

} // namespace

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.Path("config/registry.txt");
        setenv("QVLT_REGISTRY_FILE", file.c_str(), 1);
    }
    void TearDown() override { unsetenv("QVLT_REGISTRY_FILE"); }
    TempDir dir;
    std::string file;
};

// The child has exited before the parent opens the key, so what the parent reads must have come
// through the file.
TEST_F(Registry, valuesWrittenByOneProcessAreReadByAnother) {
    ASSERT_EQ(0, RunInChild([] {
                  HKEY key;
                  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr))
                      return 1;
                  const DWORD volume = 70;
                  const BYTE blob[] = {0, 1, 0xFE, 0xFF};
                  // Four UTF-16 units and the terminator make 5 * 2 = 10 bytes, the size expected
                  // back below.
                  const char16_t text[] = u"写真 1";
                  // OR-ing the codes keeps rc nonzero after one failure even if later calls
                  // succeed; the mixed number itself means nothing.
                  LONG rc = RegSetValueExW(key, u"CurVolume", 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&volume), 4);
                  rc |= RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, 4);
                  rc |= RegSetValueExW(key, u"Title", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text), sizeof(text));
                  // An empty name means the key's default value. The 2 bytes are the terminator of
                  // an empty string.
                  rc |= RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
                  RegCloseKey(key);
                  return rc == ERROR_SUCCESS ? 0 : 2;
              }));
    HKEY key;
    // The key path here and the value name below differ in case from what the child wrote, so
    // lookups must ignore case.
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\test", 0, KEY_READ, &key));
    DWORD type = 0, volume = 0, size = 4;
    EXPECT_EQ(0, RegQueryValueExW(key, u"curvolume", nullptr, &type,
                                  reinterpret_cast<BYTE*>(&volume), &size));
    EXPECT_EQ(4u, type);
    EXPECT_EQ(70u, volume);
    BYTE blob[8];
    size = sizeof(blob);
    EXPECT_EQ(0, RegQueryValueExW(key, u"Blob", nullptr, &type, blob, &size));
    EXPECT_EQ(3u, type);
    ASSERT_EQ(4u, size);
    EXPECT_EQ(0xFE, blob[2]);
    char16_t text[16];
    size = sizeof(text);
    EXPECT_EQ(
        0, RegQueryValueExW(key, u"Title", nullptr, &type, reinterpret_cast<BYTE*>(text), &size));
    EXPECT_EQ(1u, type);
    EXPECT_EQ(10u, size);
    EXPECT_EQ(std::u16string(u"写真 1"), std::u16string(text));
    size = 0;
    EXPECT_EQ(0, RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(0, RegCloseKey(key));
}

TEST_F(Registry, queriesReportSizesMissingValuesAndShortBuffers) {
    ASSERT_EQ(0, WriteDword(kSettings, "CurVolume", 5));
    HKEY key;
    ASSERT_EQ(0, RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key));
    DWORD size = 0;
    EXPECT_EQ(0, RegQueryValueExA(key, "CurVolume", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(4u, size);
    BYTE two[2];
    size = 2;
    // 234 is ERROR_MORE_DATA. Two bytes can't hold a DWORD, so the call fails but still raises
    // size from 2 to the 4 needed.
    EXPECT_EQ(234, RegQueryValueExA(key, "CurVolume", nullptr, nullptr, two, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(2, RegQueryValueExA(key, "Missing", nullptr, nullptr, two, &size));
    EXPECT_EQ(87, RegQueryValueExA(key, "CurVolume", nullptr, nullptr, two, nullptr));
    // Opened for reading only.
    DWORD v = 1;
    EXPECT_EQ(5, RegSetValueExA(key, "CurVolume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    RegCloseKey(key);
    DWORD value = 0;
    EXPECT_EQ(2, ReadDword("SOFTWARE\\Nobody", "CurVolume", &value));
    // SOFTWARE exists under the current user by now, so error 2 shows that the two roots don't
    // share keys.
    EXPECT_EQ(2, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key));
}

TEST_F(Registry, ansiStringsAreKeptInUtf16AndGivenBackInTheCodePage) {
    const UINT saved = GetACP();
    QvltSetCodePageForTesting(932);
    HKEY key;
    ASSERT_EQ(0, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr));
    // Two characters of two bytes each and a terminator give the 5 bytes passed below. In UTF-16
    // the same text takes 6.
    const char sjis[] = "\x8E\xCA\x90\x5E"; // 写真 in 932
    ASSERT_EQ(0, RegSetValueExA(key, "Title", 0, REG_SZ, reinterpret_cast<const BYTE*>(sjis), 5));
    char16_t wide[8] = {};
    DWORD size = sizeof(wide);
    EXPECT_EQ(
        0, RegQueryValueExW(key, u"Title", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size));
    EXPECT_EQ(std::u16string(u"写真"), std::u16string(wide));
    char back[8] = {};
    size = sizeof(back);
    EXPECT_EQ(
        0, RegQueryValueExA(key, "Title", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_EQ(5u, size);
    EXPECT_STREQ(sjis, back);
    RegCloseKey(key);
    QvltSetCodePageForTesting(saved);
}

TEST_F(Registry, keysAreCreatedWithTheirParentsAndDeletedLeafFirst) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, &disposition));
    // 1 is REG_CREATED_NEW_KEY and 2 is REG_OPENED_EXISTING_KEY. The next call differs only in
    // case, so it must find this same key.
    EXPECT_EQ(1u, disposition);
    RegCloseKey(key);
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\b\\c", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, &disposition));
    EXPECT_EQ(2u, disposition);
    RegCloseKey(key);
    HKEY parent;
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B", 0, KEY_ALL_ACCESS, &parent));
    // 5 is ERROR_ACCESS_DENIED: B still has the child C, and a key with subkeys can't be deleted.
    EXPECT_EQ(5, RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"));
    ASSERT_EQ(0, RegOpenKeyExW(parent, u"C", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(0, RegDeleteKeyW(parent, u"C"));
    EXPECT_EQ(2, RegDeleteKeyW(parent, u"C"));
    // A handle to a deleted key is refused, not followed.
    DWORD size = 0;
    // 1018 is ERROR_KEY_DELETED. The handle opened before the delete stays closable; once closed,
    // it gives 6, ERROR_INVALID_HANDLE.
    EXPECT_EQ(1018, RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(0, RegCloseKey(key));
    EXPECT_EQ(6, RegCloseKey(key));
    EXPECT_EQ(6, RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(0, RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"));
    RegCloseKey(parent);
}

TEST_F(Registry, valuesAreDeletedByNameOnlyThroughAKeyOpenedToSetThem) {
    HKEY key;
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr));
    const char16_t text[] = u"wide";
    ASSERT_EQ(0, RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                sizeof text));
    const DWORD one = 1;
    ASSERT_EQ(0, RegSetValueExA(key, "Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
    // Written wide, read in the code page.
    char back[8] = {};
    DWORD size = sizeof back, type = 0;
    // The text takes 10 bytes as stored but 5 in the code page, so it fits the 8 byte buffer only
    // if the room is checked after conversion.
    ASSERT_EQ(0,
              RegQueryValueExA(key, "text", nullptr, &type, reinterpret_cast<BYTE*>(back), &size));
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_STREQ("wide", back);

    HKEY reading;
    ASSERT_EQ(0, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del", 0, KEY_READ, &reading));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(reading, "Text"));
    EXPECT_EQ(0, RegDeleteValueW(key, u"TEXT")); // names are compared without case
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "Text"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, &size));
    DWORD kept = 0;
    EXPECT_EQ(0, ReadDword("Software\\Del", "Kept", &kept));
    EXPECT_EQ(1u, kept);
    EXPECT_EQ(0, RegFlushKey(key));
    EXPECT_EQ(0, RegCloseKey(reading));
    EXPECT_EQ(0, RegCloseKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegFlushKey(key));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValueA(key, "Kept"));
    EXPECT_EQ(0, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Del"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyA(HKEY_CURRENT_USER, nullptr));
    EXPECT_EQ(0, RegFlushKey(HKEY_CURRENT_USER));
}

TEST_F(Registry, everyWriteReplacesTheFileWhole) {
    ASSERT_EQ(0, WriteDword(kSettings, "CurVolume", 1));
    const std::string before = ReadText(file);
    // Nothing is read from this stream until after the second write. A store that rewrote the file
    // in place would show the new text here; a replaced file leaves the stream on the old one.
    std::ifstream held(file, std::ios::binary); // opened on the old file
    ASSERT_EQ(0, WriteDword(kSettings, "CurVolume", 2));
    EXPECT_EQ(before, std::string(std::istreambuf_iterator<char>(held), {}));
    EXPECT_NE(before, ReadText(file));
    for (const std::string& name : FilesIn(dir.Path("config")))
        EXPECT_TRUE(name == "registry.txt" || name == "registry.txt.lock") << name;
}

// Both writers update the same key. Unless reading, changing and replacing the file is one locked
// step, a writer could put back an old copy and drop a value the other had just added.
TEST_F(Registry, twoWriterProcessesLoseNoValue) {
    const int kValues = 40;
    auto writer = [&](int who) {
        return RunInChild([&] {
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "w" + std::to_string(who) + "_" + std::to_string(i);
                if (WriteDword(kSettings, name.c_str(), static_cast<DWORD>(i)) != 0) return 1;
            }
            return 0;
        });
    };
    // Both children run at once; each waits inside RunInChild only for itself.
    int results[2] = {-1, -1};
    // RunInChild blocks until its child ends, so two plain calls would run in turn. With this
    // extra fork, writer(0) works in a grandchild while writer(1) runs from here.
    const pid_t first = fork();
    if (first == 0) _exit(writer(0));
    results[1] = writer(1);
    int status = 0;
    waitpid(first, &status, 0);
    results[0] = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(0, results[1]);
    for (int who = 0; who < 2; ++who) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = "w" + std::to_string(who) + "_" + std::to_string(i);
            // 999 lies outside the 0 to 39 written, so a value left untouched can't pass.
            DWORD value = 999;
            EXPECT_EQ(0, ReadDword(kSettings, name.c_str(), &value)) << name;
            EXPECT_EQ(static_cast<DWORD>(i), value) << name;
        }
    }
}

// name ends up in the test's name, so keep it to letters and digits. text is the whole file, read
// as a C string up to the first zero byte.
struct Damage {
    const char* name;
    const char* text;
};

class DamagedRegistry : public Registry, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedRegistry, isSetAsideAndTheRegistryStartsEmpty) {
    std::filesystem::create_directories(dir.Path("config"));
    std::ofstream(file, std::ios::binary) << GetParam().text;
    DWORD value = 0;
    // A damaged file must act like an empty registry, so the answer is the plain "not found" code
    // 2.
    EXPECT_EQ(2, ReadDword("Software\\T", "v", &value));
    std::string aside;
    for (const std::string& name : FilesIn(dir.Path("config")))
        if (name.rfind("registry.txt.damaged-", 0) == 0) aside = name;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(GetParam().text, ReadText(dir.Path("config/" + aside)));
    EXPECT_EQ(0, WriteDword("Software\\T", "v", 3));
    EXPECT_EQ(0, ReadDword("Software\\T", "v", &value));
    EXPECT_EQ(3u, value);
}

// END carries the number of K and V lines before it. wrongCount claims 5 for two lines, while
// badHex says 2 correctly, so the G alone spoils it. cutShort stops after two of the value's four
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedRegistry,
    ::testing::Values(Damage{"garbage", "\x01\x02 not a registry"},
                      Damage{"cutShort", "QVLT-REGISTRY 1\nK :Software\\T\nV 4 :v 0300"},
                      Damage{"missingEnd", "QVLT-REGISTRY 1\nK :Software\\T\nV 4 :v 03000000\n"},
                      Damage{"wrongCount",
                             "QVLT-REGISTRY 1\nK :Software\\T\nV 4 :v 03000000\nEND 5\n"},
                      Damage{"badHex", "QVLT-REGISTRY 1\nK :Software\\T\nV 4 :v 0G000000\nEND 2\n"},
                      Damage{"valueOutsideKey", "QVLT-REGISTRY 1\nV 4 :v 03000000\nEND 1\n"},
                      Damage{"badEscape", "QVLT-REGISTRY 1\nK :Software%2\nEND 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryFile, isChosenFromTheSettingsAndNeverTheUsersUnderTests) {
    // A null field means the variable is unset. An explicit file wins even under tests, the test
    // flag wins over XDG_CONFIG_HOME, and a relative XDG_CONFIG_HOME is passed over for HOME.
    struct Env {
        const char* file;
        const char* test;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const std::string tmp = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    const Env cases[] = {
        {"/r/reg.txt", "1", "/x", "/h", "/r/reg.txt"},
        {nullptr, "1", "/x", "/h",
         tmp + "/qvlt-test-" + std::to_string(getuid()) + "/registry.txt"},
        {nullptr, nullptr, "/x", "/h", "/x/qvlt/registry.txt"},
        {nullptr, nullptr, "relative", "/h", "/h/.config/qvlt/registry.txt"},
        {nullptr, nullptr, nullptr, "/h", "/h/.config/qvlt/registry.txt"},
    };
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    // setenv may invalidate the pointer from getenv, so the text is copied. Later savedTest is
    // tested for null but not read through.
    const char* savedTest = getenv("QVLT_TEST");
    const std::string keepTest = savedTest ? savedTest : "";
    for (const Env& c : cases) {
        put("QVLT_REGISTRY_FILE", c.file);
        put("QVLT_TEST", c.test);
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        // The path has to follow the environment on each call; one kept from the first row would
        // fail on the second.
        EXPECT_EQ(c.expected, qvlt::registry::StorePath());
    }
    unsetenv("QVLT_REGISTRY_FILE");
    unsetenv("XDG_CONFIG_HOME");
    put("HOME", savedHome.empty() ? nullptr : savedHome.c_str());
    put("QVLT_TEST", savedTest ? keepTest.c_str() : nullptr);
}
