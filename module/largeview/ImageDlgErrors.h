// The large view's error codes and the host string keys of their messages.
#pragma once

#include <string>

struct TRVErrorText {
    int code;
    const char* key;
    bool withName; // the text is a format that takes the file name
};
// Ended by a row with a null key.
extern const TRVErrorText g_TRVErrorTexts[];

const TRVErrorText* TRVFindErrorText(int nCode);
// The message of a code (not 1) for a file name in UTF-8: empty for a code
// outside the table.
std::string TRVErrorMessageText(int nCode, const std::string& fileNameUtf8);
// The host text with its first "%s" replaced by the name and "%%" by "%".
std::string TRVFormatWithName(const std::string& format, const std::string& name);
