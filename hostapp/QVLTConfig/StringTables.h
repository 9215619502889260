// The host's string tables, one per language, each ended by a null key.
#pragma once

namespace qvlt::host {

struct StringEntry {
    const char* pszKey;
    const char* pszText; // UTF-8
};

extern const StringEntry g_englishTexts[];
extern const StringEntry g_japaneseTexts[];

// The table of a language code ("en", "ja"); English for any other.
const StringEntry* StringTableFor(const char* pszLanguage);

} // namespace qvlt::host
