// Clock and calendar calls. FILETIME counts 100 ns units since 1601-01-01 UTC.
#include "kernel/File.h"
#include "kernel/winbase.h"

#include <ctime>

namespace qvlt {

namespace {
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL; // 1970-01-01 as FILETIME
constexpr int64_t kTicksPerSecond = 10000000;

// The high half is widened before the shift, as shifting a 32-bit value by 32 would be undefined.
uint64_t ToU64(const FILETIME& ft) {
    return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromU64(uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFF), static_cast<DWORD>(v >> 32)};
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day falls at the very end.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for
    // negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. For 1970-01-01 the year is 1969, era 4, yoe 369
    // and doy 306, so doe is 135080; 4 * 146097 + 135080 - 719468 gives day 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4 and doe 135080, then yoe 369, doy 306 and mp 10,
// which comes back as 1970-01-01.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365, so the last day of a leap year does not
    // spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Seconds to add to UTC for local time at that instant, daylight saving included; positive east of
// Greenwich. Returns 0 if the conversion fails.
int64_t LocalOffsetSeconds(time_t utc) {
    struct tm local;
    if (!localtime_r(&utc, &local)) return 0;
    return local.tm_gmtoff;
}

} // namespace

// Cuts nanoseconds down to whole 100 ns units. Times before 1601 become 0, since the unsigned
// result cannot hold them.
FILETIME UnixToFileTime(const timespec& t) {
    const int64_t v = kUnixEpochIn100ns + int64_t(t.tv_sec) * kTicksPerSecond + t.tv_nsec / 100;
    return FromU64(v < 0 ? 0 : static_cast<uint64_t>(v));
}

timespec FileTimeToUnix(const FILETIME& ft) {
    const int64_t v = static_cast<int64_t>(ToU64(ft)) - kUnixEpochIn100ns;
    int64_t sec = v / kTicksPerSecond;
    int64_t rem = v % kTicksPerSecond;
    // tv_nsec must not be negative, so a second is borrowed. One tick before 1970 gives rem -1,
    // which becomes second -1 with 999,999,900 ns.
    if (rem < 0) rem += kTicksPerSecond, --sec;
    return timespec{static_cast<time_t>(sec), static_cast<long>(rem * 100)};
}

int DayOfWeek(int year, int month, int day) {
    const int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // days % 7 lies between -6 and 6, and adding 11 (7 + 4) keeps the sum positive. Day -1 gives
    // 10 % 7 = 3, a Wednesday.
    return static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
}

bool IsValidDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it is used as an index into kDays.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

} // namespace qvlt

using namespace qvlt;

// Splits the tick count into days and seconds of the day, relative to 1970. Values with the top
// bit set are refused, as they would be negative as signed 64-bit numbers.
extern "C" BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = ToU64(*lpFileTime);
    const int64_t unixSeconds =
        static_cast<int64_t>(v / kTicksPerSecond) - kUnixEpochIn100ns / kTicksPerSecond;
    const uint64_t rest = v % kTicksPerSecond;
    int64_t days = unixSeconds / 86400;
    int64_t secs = unixSeconds % 86400;
    // Dates before 1970 give a negative remainder. Second -1 becomes day -1 with 86399 seconds,
    // that is 1969-12-31 23:59:59.
    if (secs < 0) secs += 86400, --days;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    lpSystemTime->wYear = static_cast<WORD>(y);
    lpSystemTime->wMonth = static_cast<WORD>(m);
    lpSystemTime->wDay = static_cast<WORD>(d);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
    lpSystemTime->wHour = static_cast<WORD>(secs / 3600);
    lpSystemTime->wMinute = static_cast<WORD>(secs / 60 % 60);
    lpSystemTime->wSecond = static_cast<WORD>(secs % 60);
    lpSystemTime->wMilliseconds = static_cast<WORD>(rest / 10000);
    return TRUE;
}

// wDayOfWeek is not looked at. 1970-01-02 00:00:01 gives 1 day and 86401 seconds, so
// 864,010,000,000 ticks are added to the epoch.
extern "C" BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME lpFileTime) {
    if (!st || !lpFileTime || !IsValidDate(st->wYear, st->wMonth, st->wDay) || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
    const int64_t seconds = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
    const int64_t v = kUnixEpochIn100ns + seconds * kTicksPerSecond + st->wMilliseconds * 10000LL;
    *lpFileTime = FromU64(static_cast<uint64_t>(v));
    return TRUE;
}

// Uses the offset in force at the given time, not today's, so a summer date gets summer time even
// in winter.
extern "C" BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const timespec t = FileTimeToUnix(*in);
    const int64_t shifted =
        static_cast<int64_t>(ToU64(*in)) + LocalOffsetSeconds(t.tv_sec) * kTicksPerSecond;
    *out = FromU64(shifted < 0 ? 0 : static_cast<uint64_t>(shifted));
    return TRUE;
}

extern "C" BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
    if (!in || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const timespec t = FileTimeToUnix(*in);
    // The offset depends on UTC, which is not known yet. The input is first read as if it were UTC
    // to get a rough offset, and the offset at the resulting guess is then used. At UTC+2, local
    // 12:00 leads to a guess of 10:00.
    const int64_t guess = t.tv_sec - LocalOffsetSeconds(t.tv_sec);
    const int64_t shifted =
        static_cast<int64_t>(ToU64(*in)) - LocalOffsetSeconds(guess) * kTicksPerSecond;
    *out = FromU64(shifted < 0 ? 0 : static_cast<uint64_t>(shifted));
    return TRUE;
}

// Compares both halves as one unsigned number. Neither pointer may be null.
extern "C" LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const uint64_t x = ToU64(*a), y = ToU64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

extern "C" void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *ft = UnixToFileTime(now);
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME st) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, st);
}

extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME st) {
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, st);
}

// Uses the monotonic clock, so setting the system time does not make the count jump.
extern "C" ULONGLONG WINAPI GetTickCount64() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 +
           static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
}

// Keeps the low 32 bits, which wrap to 0 after about 49.7 days. Unsigned subtraction still gives
// correct intervals shorter than that.
extern "C" DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

// Counts nanoseconds, so it must stay in step with the fixed rate in QueryPerformanceFrequency.
extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}
