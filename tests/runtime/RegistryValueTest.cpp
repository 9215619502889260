/*
 * Tests the two helpers that store and fetch a 32-bit setting, with a registry file private to
 * each test. What the helpers write is also read through the plain registry calls, and values they
 * would not write themselves are planted with SetRaw.
 */
#include "module/runtime/RegistryValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace {

constexpr const char* kSettings = "SOFTWARE\\Veldrian\\RavelinViewerS\\1.0\\CurrentSettings";

// The current user's hive in a file of the test's own.
class ARegistryValue : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"registry"};

    // The folder member is constructed before SetUp runs. The final 1 overwrites the path left by
    // an earlier test, whose folder is gone.
    void SetUp() override { setenv("QVLT_REGISTRY_FILE", (m_dir / "registry.txt").c_str(), 1); }

    // Returns void because the ASSERT macros need it; a failure in here ends only this function,
    // and the calling test goes on.
    static void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
        RegCloseKey(key);
    }
};

TEST_F(ARegistryValue, readsBackWhatWasWrittenAsADword) {
    // The top bit is set to show that the value survives as unsigned, and the default 7 differs
    // from it so that a failed read cannot pass.
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kSettings, "CurVolume", 0x80001234));
    EXPECT_EQ(0x80001234u, ReadRegistryDword(HKEY_CURRENT_USER, kSettings, "CurVolume", 7));

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key));
    DWORD type = 0;
    DWORD value = 0;
    // Goes in as the room available and comes out as the bytes stored.
    DWORD size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "CurVolume", nullptr, &type,
                                              reinterpret_cast<BYTE*>(&value), &size));
    RegCloseKey(key);
    EXPECT_EQ(DWORD(REG_DWORD), type);
    EXPECT_EQ(4u, size);

    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kSettings, "CurVolume", 5));
    EXPECT_EQ(5u, ReadRegistryDword(HKEY_CURRENT_USER, kSettings, "CurVolume", 7));
}

TEST_F(ARegistryValue, givesTheDefaultForAMissingKeyOrValue) {
    EXPECT_EQ(42u, ReadRegistryDword(HKEY_CURRENT_USER, "SOFTWARE\\Nobody\\Here", "CurVolume", 42));
    // Writing another value creates the key, so the second lookup fails on the value alone.
    ASSERT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kSettings, "Other", 1));
    EXPECT_EQ(42u, ReadRegistryDword(HKEY_CURRENT_USER, kSettings, "CurVolume", 42));
}

TEST_F(ARegistryValue, takesAFourByteValueOfAnyType) {
    const BYTE bytes[4] = {1, 2, 3, 4};
    SetRaw("Raw", REG_BINARY, bytes, 4);
    // The size decides, not the type: the bytes 1, 2, 3, 4 are taken in little-endian order.
    EXPECT_EQ(0x04030201u, ReadRegistryDword(HKEY_CURRENT_USER, kSettings, "Raw", 0));
}

TEST_F(ARegistryValue, givesTheDefaultForAValueLongerThanFourBytes) {
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetRaw("Wide", REG_QWORD, bytes, 8);
    // The default comes back whole, not the low half 0x04030201 of the longer value.
    EXPECT_EQ(9u, ReadRegistryDword(HKEY_CURRENT_USER, kSettings, "Wide", 9));
}

} // namespace
