/*
 * Holds the display texts as constant arrays of key and text, and picks the array for a language
 * code. The arrays carry no length: a search walks from the first entry to the null key, so that
 * entry must stay last and new texts go above it. Keys are compared byte for byte, so even an odd
 * spelling such as TRV_Delete_DeleteMudiums has to match between the tables and whoever asks for
 * it.
 */
#include "hostapp/QVLTConfig/StringTables.h"

#include <cstring>

namespace qvlt::host {

// Texts shown with a file name hold one %s for it. The read-only text is also
// shown on its own, so it has no placeholder.
const StringEntry g_englishTexts[] = {
    {"TRV_File_FileOpenFailed", "The file \"%s\" could not be opened."},
    {"TRV_File_FileReadFailed", "The file \"%s\" could not be read."},
    {"TRV_File_FileWriteFailed", "The file \"%s\" could not be written."},
    {"TRV_File_FileReadOnly", "This file is read-only."},
    {"TRV_File_FileNotExist", "The file \"%s\" does not exist any more."},
    {"EX_CAPTURE_VA7315", "The file \"%s\" is in use by another program."},
    {"TRV_Error_CannotRotate", "\"%s\" cannot be rotated while it is zoomed in."},
    {"TRV_Rotate_NoneSelectedMediums", "\"%s\" is not a photo; this command works on photos only."},
    {"COMMON_Warning", "Warning"},
    {"TRV_Edit_InvalidSize", "This photo is too small to be edited."},
    {"TRV_Delete_DeleteMudiums", "Move the selected medium to the trash?"},
    {"TRV_TitleBar_LargeView", "Large View"},
    {"QVLTL_Common_PhotoTime", "Date taken"},
    {"QVLTL_Common_FileName", "File name"},
    {"QVLTL_Common_Path", "Location"},
    {"QVLTL_Common_Size", "Size"},
    {"QVLTL_Common_Info", "Information"},
    {"QVLTL_Common_UnknownYear", "Unknown date"},
    {"QVLTL_Common_KB", "KB"},
    {"QVLTL_Common_HyphenPath", " - "},
    {"QVLTL_Common_RepositoryAlias", "Library"},
    {"ADJUST_Title", "Adjust photo"},
    {"ADJUST_Brightness", "Brightness"},
    {"ADJUST_Contrast", "Contrast"},
    {"ADJUST_Saturation", "Saturation"},
    {"ADJUST_SaveCopy", "Save copy"},
    {"ADJUST_CloseViewer", "Close viewer"},
    {"ADJUST_Cancel", "Cancel"},
    {nullptr, nullptr},
};

// Has the same keys as the English table. A key left out here would still show, in English,
// because CTRVStringService::GetTextU searches that table next. A translation must keep the %s of
// its English text, since the file name is put in its place whatever the language.
const StringEntry g_japaneseTexts[] = {
    {"TRV_File_FileOpenFailed", "ファイル「%s」を開けませんでした。"},
    {"TRV_File_FileReadFailed", "ファイル「%s」を読み込めませんでした。"},
    {"TRV_File_FileWriteFailed", "ファイル「%s」に書き込めませんでした。"},
    {"TRV_File_FileReadOnly", "このファイルは読み取り専用です。"},
    {"TRV_File_FileNotExist", "ファイル「%s」が見つかりません。"},
    {"EX_CAPTURE_VA7315", "ファイル「%s」は他のプログラムで使用中です。"},
    {"TRV_Error_CannotRotate", "拡大表示中は「%s」を回転できません。"},
    {"TRV_Rotate_NoneSelectedMediums",
     "「%s」は写真ではありません。この操作は写真にのみ使えます。"},
    {"COMMON_Warning", "警告"},
    {"TRV_Edit_InvalidSize", "この写真は小さすぎるため編集できません。"},
    {"TRV_Delete_DeleteMudiums", "選択したメディアをごみ箱に移動しますか?"},
    {"TRV_TitleBar_LargeView", "ラージビュー"},
    {"QVLTL_Common_PhotoTime", "撮影日時"},
    {"QVLTL_Common_FileName", "ファイル名"},
    {"QVLTL_Common_Path", "保存場所"},
    {"QVLTL_Common_Size", "サイズ"},
    {"QVLTL_Common_Info", "情報"},
    {"QVLTL_Common_UnknownYear", "撮影日不明"},
    {"QVLTL_Common_KB", "KB"},
    {"QVLTL_Common_HyphenPath", " - "},
    {"QVLTL_Common_RepositoryAlias", "ライブラリ"},
    {"ADJUST_Title", "写真の調整"},
    {"ADJUST_Brightness", "明るさ"},
    {"ADJUST_Contrast", "コントラスト"},
    {"ADJUST_Saturation", "彩度"},
    {"ADJUST_SaveCopy", "コピーを保存"},
    {"ADJUST_CloseViewer", "ビューアを閉じる"},
    {"ADJUST_Cancel", "キャンセル"},
    {nullptr, nullptr},
};

// Only the exact code ja selects Japanese; null, JA or ja_JP gives English. The locale's value is
// already cut down to ja or en by the string service, but a configured language arrives here as it
// was stored.
const StringEntry* StringTableFor(const char* pszLanguage) {
    if (pszLanguage && strcmp(pszLanguage, "ja") == 0) return g_japaneseTexts;
    return g_englishTexts;
}

} // namespace qvlt::host
