/*
 * Checks the text tables of each language and the service that picks a text from them. The table
 * tests run once per language: they look up the keys the large view needs, pull the printf
 * conversions out of each text, and compare them with what the key calls for and with the English
 * text. A wrong conversion matters because the text is used as a format, where it would misread
 * the arguments. The service tests then check which language wins and what an unknown key gives.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "hostapp/QVLTConfig/StringTables.h"
#include "module/host/TRVStringService.h"

namespace {

using qvlt::host::StringEntry;

// Every key the large view asks for.
const char* const kModuleKeys[] = {
    "TRV_File_FileOpenFailed",
    "TRV_File_FileReadFailed",
    "TRV_File_FileWriteFailed",
    "TRV_File_FileReadOnly",
    "TRV_File_FileNotExist",
    "EX_CAPTURE_VA7315",
    "TRV_Error_CannotRotate",
    "TRV_Rotate_NoneSelectedMediums",
    "COMMON_Warning",
    "TRV_Edit_InvalidSize",
    "TRV_Delete_DeleteMudiums",
    "TRV_TitleBar_LargeView",
    "QVLTL_Common_PhotoTime",
    "QVLTL_Common_FileName",
    "QVLTL_Common_Path",
    "QVLTL_Common_Size",
    "QVLTL_Common_Info",
    "QVLTL_Common_UnknownYear",
    "QVLTL_Common_KB",
    "QVLTL_Common_HyphenPath",
    "QVLTL_Common_RepositoryAlias",
};
// Texts the large view formats with the file name.
const std::set<std::string> kFormatKeys = {
    "TRV_File_FileOpenFailed",       "TRV_File_FileReadFailed", "TRV_File_FileWriteFailed",
    "TRV_File_FileNotExist",         "EX_CAPTURE_VA7315",       "TRV_Error_CannotRotate",
    "TRV_Rotate_NoneSelectedMediums"};

// The table has no length; an entry with a null key ends it. The first match wins.
const char* Lookup(const StringEntry* table, const std::string& key) {
    for (; table->pszKey; ++table)
        if (key == table->pszKey) return table->pszText;
    return nullptr;
}

// The printf conversions of a text, "%%" left out.
std::vector<std::string> Conversions(const char* text) {
    std::vector<std::string> out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* start = p++;
        // Skips flags, width, precision and length, so "%-5.2f" is kept whole. The test of *p must
        // come first, because strchr also finds the terminating zero and the loop would run past
        // the end of the text.
        while (*p && strchr("-+ #0123456789.*hlLqjzt", *p))
            ++p;
        // A text that ends inside a conversion still yields the unfinished piece, so the
        // comparison sees it. The loop must then stop, as its ++p would step over the terminator.
        out.emplace_back(start, *p ? p + 1 : p);
        if (!*p) break;
    }
    return out;
}

struct Language {
    const char* name;
    const StringEntry* table;
};

class StringTableTest : public ::testing::TestWithParam<Language> {};

TEST_P(StringTableTest, HoldsEveryModuleKeyWithATextAndFormatsTakeOneString) {
    for (const char* key : kModuleKeys) {
        const char* text = Lookup(GetParam().table, key);
        ASSERT_NE(nullptr, text) << key;
        EXPECT_NE('\0', text[0]) << key;
        const auto conv = Conversions(text);
        // Keys formatted with the file name need exactly one plain "%s"; a second conversion would
        // read an argument that was not passed. Other texts must hold none.
        if (kFormatKeys.count(key))
            EXPECT_EQ(std::vector<std::string>{"%s"}, conv) << key;
        else
            EXPECT_TRUE(conv.empty()) << key << ": " << text;
    }
}

TEST_P(StringTableTest, PlaceholdersAgreeWithTheEnglishTableForEveryKey) {
    std::set<std::string> keys;
    for (const StringEntry* e = GetParam().table; e->pszKey; ++e) {
        // insert reports false for a key already seen. Lookup stops at the first match, so a
        // second entry would go unnoticed there.
        EXPECT_TRUE(keys.insert(e->pszKey).second) << "twice: " << e->pszKey;
        const char* english = Lookup(qvlt::host::g_englishTexts, e->pszKey);
        ASSERT_NE(nullptr, english) << e->pszKey;
        // Order and spelling both count: "%s %d" does not match "%d %s", because the arguments
        // come in one order for every language.
        EXPECT_EQ(Conversions(english), Conversions(e->pszText)) << e->pszKey;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, StringTableTest,
                         ::testing::Values(Language{"English", qvlt::host::g_englishTexts},
                                           Language{"Japanese", qvlt::host::g_japaneseTexts}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringServiceTest, LanguageComesFromTheSettingThenTheLocale) {
    CTRVStringService* texts = CTRVStringService::GetInstance();
    texts->SetLanguage("");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ("警告", texts->GetTextU("COMMON_Warning"));
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ("Warning", texts->GetTextU("COMMON_Warning"));
    // LC_ALL is still "C", which gave English just above, so Japanese texts from here on show that
    // the setting outranks the locale.
    texts->SetLanguage("ja");
    EXPECT_EQ("ja", texts->GetLanguage());
    EXPECT_EQ("情報", texts->GetTextU("QVLTL_Common_Info"));
    // The service is one shared object, so the language set here would otherwise carry over into
    // later tests in the process.
    texts->SetLanguage("");
}

// A key without a text thus stays visible as its own name instead of coming back blank.
TEST(StringServiceTest, UnknownKeyComesBackAsItself) {
    EXPECT_EQ("NO_SUCH_KEY", CTRVStringService::GetInstance()->GetTextU("NO_SUCH_KEY"));
}

} // namespace
