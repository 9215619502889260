// Date and time formatting with the stand-in's own locale tables (en-US and
// ja-JP), so the results do not depend on which system locales are
// installed. The user locale is QVLT_LOCALE, or else the locale named by
// LC_ALL, LC_TIME or LANG; anything not Japanese formats as en-US.
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace qvlt {
// The result indexes the day name tables below, so 0 has to mean Sunday and 6 Saturday.
int DayOfWeek(int year, int month, int day);
bool IsValidDate(int year, int month, int day);
} // namespace qvlt

namespace {

// One locale's names and default pictures. Day names start at Sunday and month names at January,
// so month m is at index m - 1. The pictures use the same tokens as a caller's format and go
// through the same formatters.
struct LocaleData {
    LCID lcid;
    const char16_t* shortDate;
    const char16_t* longDate;
    const char16_t* yearMonth;
    const char16_t* time;
    const char16_t* am;
    const char16_t* pm;
    const char16_t* era;
    const char16_t* days[7];
    const char16_t* shortDays[7];
    const char16_t* months[12];
    const char16_t* shortMonths[12];
};

const LocaleData kEnglishUs = {
    0x0409,
    u"M/d/yyyy",
    u"dddd, MMMM d, yyyy",
    u"MMMM yyyy",
    u"h:mm:ss tt",
    u"AM",
    u"PM",
    u"A.D.",
    {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"},
    {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"},
    {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
     u"October", u"November", u"December"},
    {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov",
     u"Dec"},
};

// The quotes mark the year, month and day characters as literal text, which the formatter copies
// without the quotes.
const LocaleData kJapanese = {
    0x0411,
    u"yyyy/MM/dd",
    u"yyyy'年'M'月'd'日'",
    u"yyyy'年'M'月'",
    u"H:mm:ss",
    u"午前",
    u"午後",
    u"西暦",
    {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"},
    {u"日", u"月", u"火", u"水", u"木", u"金", u"土"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月",
     u"12月"},
    {u"1月", u"2月", u"3月", u"4月", u"5月", u"6月", u"7月", u"8月", u"9月", u"10月", u"11月",
     u"12月"},
};

// Guards the override string and its flag together, so a reader never sees one updated without the
// other.
std::mutex g_localeLock;
std::string g_localeOverride;
bool g_hasOverride = false;

// Compares just the first two characters, case-sensitively: "ja", "ja-JP" and "ja_JP.UTF-8" select
// Japanese, while null, "C" and "de_DE" select en-US.
const LocaleData& FromName(const char* name) {
    return name && strncmp(name, "ja", 2) == 0 ? kJapanese : kEnglishUs;
}

// Nothing is cached: the override and then the environment are consulted on each call, so a change
// shows in the next one. The reference stays valid after the lock is released because both tables
// are static.
const LocaleData& UserLocale() {
    {
        std::lock_guard<std::mutex> guard(g_localeLock);
        // The name is matched while the lock is held, since c_str() points into the shared string.
        if (g_hasOverride) return FromName(g_localeOverride.c_str());
    }
    // The first variable that is set and not empty decides, even if it names an unsupported
    // locale: LC_ALL=C with LANG=ja_JP.UTF-8 gives en-US.
    for (const char* var : {"QVLT_LOCALE", "LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = getenv(var);
        if (value && *value) return FromName(value);
    }
    return kEnglishUs;
}

// The locale of an LCID argument; null for one this platform has no table for.
const LocaleData* LocaleOf(LCID lcid) {
    switch (lcid) {
    case 0:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
        return &UserLocale();
    // The invariant locale has a primary language of its own, so without this case it would reach
    // the default below and be rejected.
    case LOCALE_INVARIANT:
        return &kEnglishUs;
    }
    // The sublanguage is ignored, so 0x0809 (British English) reduces to primary language 0x09 and
    // formats with the en-US table.
    switch (PRIMARYLANGID(LOWORD(lcid))) {
    case LANG_JAPANESE:
        return &kJapanese;
    case LANG_ENGLISH:
        return &kEnglishUs;
    default:
        return nullptr;
    }
}

// `width` is a minimum, not a limit: 5 at width 2 gives "05", and 2024 at width 1 stays "2024".
void AppendNumber(std::u16string& out, int value, int width) {
    std::string digits = std::to_string(value);
    while (static_cast<int>(digits.size()) < width)
        digits.insert(digits.begin(), '0');
    out.append(digits.begin(), digits.end());
}

// Counts the equal characters from s[i] on; i must be inside the string. The result is at least 1,
// which guarantees that the picture loops advance.
size_t RunLength(const std::u16string& s, size_t i) {
    size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i])
        ++n;
    return n;
}

// Copies a quoted literal starting at s[i] == '\''; '' is a quote character.
size_t AppendQuoted(const std::u16string& s, size_t i, std::u16string& out) {
    ++i;
    while (i < s.size()) {
        if (s[i] == u'\'') {
            // A doubled quote is tested before the closing one, so 'o''clock' appends o'clock
            // instead of ending after the o.
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            // The index just past the closing quote, where the caller resumes scanning.
            return i + 1;
        }
        out += s[i++];
    }
    // Without a closing quote the rest of the picture counts as literal, and the returned index
    // ends the caller's loop.
    return i;
}

// Expands a picture run by run: "M/d/yyyy" for 5 March 2024 gives "3/5/2024". The date must
// already be valid, because the month and weekday index the name tables unchecked; DateText
// ensures this.
std::u16string FormatDate(const LocaleData& loc, const SYSTEMTIME& d, const std::u16string& pic) {
    std::u16string out;
    // The weekday is worked out from the date; the wDayOfWeek the caller supplied is not used.
    const int dow = qvlt::DayOfWeek(d.wYear, d.wMonth, d.wDay);
    for (size_t i = 0; i < pic.size();) {
        const char16_t c = pic[i];
        if (c == u'\'') {
            i = AppendQuoted(pic, i, out);
            continue;
        }
        const size_t n = RunLength(pic, i);
        switch (c) {
        case u'd':
            if (n == 1)
                AppendNumber(out, d.wDay, 1);
            else if (n == 2)
                AppendNumber(out, d.wDay, 2);
            else if (n == 3)
                out += loc.shortDays[dow];
            else
                out += loc.days[dow];
            break;
        case u'M':
            if (n == 1)
                AppendNumber(out, d.wMonth, 1);
            else if (n == 2)
                AppendNumber(out, d.wMonth, 2);
            else if (n == 3)
                out += loc.shortMonths[d.wMonth - 1];
            else
                out += loc.months[d.wMonth - 1];
            break;
        // For 2005, "y" gives "5", "yy" gives "05", and three or more give "2005".
        case u'y':
            if (n == 1)
                AppendNumber(out, d.wYear % 100, 1);
            else if (n == 2)
                AppendNumber(out, d.wYear % 100, 2);
            else
                AppendNumber(out, d.wYear, 4);
            break;
        // A run of any length yields the era name once.
        case u'g':
            out += loc.era;
            break;
        // Everything else is copied as it stands, including time letters such as h, which have no
        // meaning in a date picture.
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

// These letters must match the cases in FormatTime: a letter missing here would be handled as
// separator text when elements are dropped.
bool IsTimeToken(char16_t c) {
    return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u't';
}

// Drops the elements `flags` leave out, with the separators before them
// (TIME_NOSECONDS turns "h:mm:ss tt" into "h:mm tt").
std::u16string TrimTimePicture(const std::u16string& pic, DWORD flags) {
    // TIME_NOMINUTESORSECONDS removes seconds as well as minutes. Hours are never dropped.
    auto dropped = [&](char16_t c) {
        if (c == u's') return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
        if (c == u'm') return (flags & TIME_NOMINUTESORSECONDS) != 0;
        if (c == u't') return (flags & TIME_NOTIMEMARKER) != 0;
        return false;
    };
    std::u16string out;
    size_t lastTokenEnd = 0; // in out: end of the last kept element
    for (size_t i = 0; i < pic.size();) {
        const char16_t c = pic[i];
        if (c == u'\'') {
            const size_t start = i;
            std::u16string ignored;
            i = AppendQuoted(pic, i, ignored);
            // The literal is copied with its quotes because FormatTime parses the result again;
            // unquoted, its letters could be taken for tokens. The unquoted text is discarded, as
            // the call serves only to find the end.
            out.append(pic, start, i - start);
            continue;
        }
        if (!IsTimeToken(c)) {
            out += c;
            ++i;
            continue;
        }
        const size_t n = RunLength(pic, i);
        if (dropped(c)) {
            // Cuts back to the last kept element, which removes the separators copied since. With
            // TIME_NOSECONDS, "h:mm:ss tt" has reached "h:mm:" at the seconds and shrinks to
            // "h:mm"; " tt" then follows.
            out.resize(lastTokenEnd);
        } else {
            char16_t token = c;
            // The run length is kept, so "hh" becomes "HH". The AM/PM marker stays unless
            // TIME_NOTIMEMARKER is set too: 15:04:05 with "h:mm:ss tt" gives "15:04:05 PM".
            if (c == u'h' && (flags & TIME_FORCE24HOURFORMAT)) token = u'H';
            out.append(n, token);
            lastTokenEnd = out.size();
        }
        i += n;
    }
    return out;
}

// Expands a picture that TrimTimePicture has already reduced, so no flags are needed here.
std::u16string FormatTime(const LocaleData& loc, const SYSTEMTIME& t, const std::u16string& pic) {
    std::u16string out;
    for (size_t i = 0; i < pic.size();) {
        const char16_t c = pic[i];
        if (c == u'\'') {
            i = AppendQuoted(pic, i, out);
            continue;
        }
        const size_t n = RunLength(pic, i);
        // Runs longer than two are treated as two, so "hhh" prints like "hh".
        const int width = n >= 2 ? 2 : 1;
        switch (c) {
        case u'h': {
            // Midnight and noon both show as 12: hour 0 gives 12, 12 gives 12 and 13 gives 1.
            const int h12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
            AppendNumber(out, h12, width);
            break;
        }
        case u'H':
            AppendNumber(out, t.wHour, width);
            break;
        case u'm':
            AppendNumber(out, t.wMinute, width);
            break;
        case u's':
            AppendNumber(out, t.wSecond, width);
            break;
        case u't': {
            const char16_t* marker = t.wHour < 12 ? loc.am : loc.pm;
            // A single t takes just the first character of the marker, so en-US shows A or P.
            if (n == 1)
                out += marker[0];
            else
                out += marker;
            break;
        }
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

// Windows result rules: 0 as size asks for the size with terminator; a
// buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER.
template <class Char> int CopyResult(const std::basic_string<Char>& text, Char* out, int size) {
    // Counted in Char units with the terminator: "3/5/2024" needs 9, so a size of 8 fails and
    // leaves the buffer untouched.
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0) return needed;
    if (needed > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(out, text.c_str(), static_cast<size_t>(needed) * sizeof(Char));
    return needed;
}

// Builds the date text or fails with the last error set.
bool DateText(LCID lcid, DWORD flags, const SYSTEMTIME* date, const std::u16string* picture,
              int size, bool haveBuffer, std::u16string* out) {
    const LocaleData* loc = LocaleOf(lcid);
    // The last three flags are accepted so that callers passing them do not fail, but they do not
    // change the text.
    const DWORD known = DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | DATE_USE_ALT_CALENDAR |
                        LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    const DWORD forms = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    // A null buffer is fine when size is 0, as that call only asks for the length.
    if (!loc || size < 0 || (size > 0 && !haveBuffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // forms & (forms - 1) clears the lowest set bit, so it is nonzero when more than one form is
    // requested: 3 & 2 is 2, while 2 & 1 is 0. A caller's picture rules out every form flag.
    if ((flags & ~known) || (forms & (forms - 1)) || (picture && forms)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    SYSTEMTIME d;
    if (date)
        d = *date;
    else
        GetLocalTime(&d);
    // Also protects the table lookups in FormatDate from a month or day out of range.
    if (!qvlt::IsValidDate(d.wYear, d.wMonth, d.wDay)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::u16string pic;
    if (picture)
        pic = *picture;
    else if (forms == DATE_LONGDATE)
        pic = loc->longDate;
    else if (forms == DATE_YEARMONTH)
        pic = loc->yearMonth;
    else
        pic = loc->shortDate;
    *out = FormatDate(*loc, d, pic);
    return true;
}

// Follows the same steps as DateText, except that flags may be combined with a caller's picture,
// since they edit the picture instead of choosing one.
bool TimeText(LCID lcid, DWORD flags, const SYSTEMTIME* time, const std::u16string* picture,
              int size, bool haveBuffer, std::u16string* out) {
    const LocaleData* loc = LocaleOf(lcid);
    const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                        TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP;
    if (!loc || size < 0 || (size > 0 && !haveBuffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (flags & ~known) {
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    SYSTEMTIME t;
    if (time)
        t = *time;
    else
        GetLocalTime(&t);
    // Milliseconds are checked although no token prints them. A leap second of 60 is rejected.
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *out =
        FormatTime(*loc, t, TrimTimePicture(picture ? *picture : std::u16string(loc->time), flags));
    return true;
}

} // namespace

// Null removes the override and returns control to the environment. The name is copied, so the
// caller need not keep it.
extern "C" void QvltSetLocaleForTesting(const char* locale) {
    std::lock_guard<std::mutex> guard(g_localeLock);
    g_hasOverride = locale != nullptr;
    g_localeOverride = locale ? locale : "";
}

extern "C" LCID WINAPI GetUserDefaultLCID() {
    return UserLocale().lcid;
}
extern "C" LCID WINAPI GetSystemDefaultLCID() {
    return UserLocale().lcid;
}
extern "C" LANGID WINAPI GetUserDefaultLangID() {
    // The language identifier is the low 16 bits of the LCID.
    return static_cast<LANGID>(UserLocale().lcid);
}
extern "C" LANGID WINAPI GetSystemDefaultLangID() {
    return static_cast<LANGID>(UserLocale().lcid);
}
extern "C" LCID WINAPI GetThreadLocale() {
    return UserLocale().lcid;
}

extern "C" int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                     LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate) {
    std::u16string picture = lpFormat ? std::u16string(lpFormat) : std::u16string();
    std::u16string text;
    // A missing format is passed on as null, not as an empty picture, so that DateText picks the
    // locale's own picture.
    if (!DateText(Locale, dwFlags, lpDate, lpFormat ? &picture : nullptr, cchDate,
                  lpDateStr != nullptr, &text))
        return 0;
    return CopyResult(text, lpDateStr, cchDate);
}

extern "C" int WINAPI GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                     LPCSTR lpFormat, LPSTR lpDateStr, int cchDate) {
    std::u16string picture = lpFormat ? qvlt::AnsiToWide(lpFormat) : std::u16string();
    std::u16string text;
    if (!DateText(Locale, dwFlags, lpDate, lpFormat ? &picture : nullptr, cchDate,
                  lpDateStr != nullptr, &text))
        return 0;
    // The size is checked after conversion, so cchDate counts ANSI characters as bytes, and a size
    // query returns the length of the converted text.
    return CopyResult(qvlt::WideToAnsi(text), lpDateStr, cchDate);
}

extern "C" int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                     LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime) {
    std::u16string picture = lpFormat ? std::u16string(lpFormat) : std::u16string();
    std::u16string text;
    // A caller's picture is trimmed by the flags just like the locale's own one.
    if (!TimeText(Locale, dwFlags, lpTime, lpFormat ? &picture : nullptr, cchTime,
                  lpTimeStr != nullptr, &text))
        return 0;
    return CopyResult(text, lpTimeStr, cchTime);
}

extern "C" int WINAPI GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                     LPCSTR lpFormat, LPSTR lpTimeStr, int cchTime) {
    std::u16string picture = lpFormat ? qvlt::AnsiToWide(lpFormat) : std::u16string();
    std::u16string text;
    if (!TimeText(Locale, dwFlags, lpTime, lpFormat ? &picture : nullptr, cchTime,
                  lpTimeStr != nullptr, &text))
        return 0;
    // Formatting is done in UTF-16 as for the wide call; only the picture and the finished text
    // are converted.
    return CopyResult(qvlt::WideToAnsi(text), lpTimeStr, cchTime);
}
