// Version reporting and small helpers.
#include "kernel/KernelInternal.h"
#include "kernel/winbase.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Read through GetVersionExA by all version calls here, so one switch changes them together.
std::atomic<bool> g_reportNt{true};

// The stand-in reports itself as an NT-family system, version 6.1.
constexpr DWORD kMajor = 6, kMinor = 1, kBuild = 7601;
} // namespace

extern "C" void QvltSetPlatformNtForTesting(bool isNt) {
    g_reportNt.store(isNt);
}

// The caller must fill in dwOSVersionInfoSize first; a smaller size fails before anything is
// written.
extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const bool nt = g_reportNt.load();
    info->dwMajorVersion = nt ? kMajor : 4;
    info->dwMinorVersion = nt ? kMinor : 10;
    info->dwBuildNumber = nt ? kBuild : 2222;
    info->dwPlatformId = nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

// Takes the numbers from GetVersionExA so that both forms agree.
extern "C" BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOA a = {};
    a.dwOSVersionInfoSize = sizeof(a);
    GetVersionExA(&a);
    info->dwMajorVersion = a.dwMajorVersion;
    info->dwMinorVersion = a.dwMinorVersion;
    info->dwBuildNumber = a.dwBuildNumber;
    info->dwPlatformId = a.dwPlatformId;
    memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

// Packs the major version into the low byte, the minor into the next and the build into the high
// word. Version 6.1 build 7601 gives 0x1DB10106; outside NT, 4.10 gives 0x80000A04 without the
// build.
extern "C" DWORD WINAPI GetVersion() {
    OSVERSIONINFOA a = {};
    a.dwOSVersionInfoSize = sizeof(a);
    GetVersionExA(&a);
    // Bit 31 set marks a system outside the NT family.
    DWORD v = a.dwMajorVersion | (a.dwMinorVersion << 8);
    if (a.dwPlatformId == VER_PLATFORM_WIN32_NT)
        v |= a.dwBuildNumber << 16;
    else
        v |= 0x80000000UL;
    return v;
}

// The 64-bit product cannot overflow. 5 * 3 / 2 gives (15 + 1) / 2 = 8, and -5 gives -8. A zero
// denominator or a result beyond 32 bits returns -1, which a caller cannot tell from a real -1.
extern "C" int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    const int64_t product = int64_t(nNumber) * nNumerator;
    // Rounds half away from zero, as Windows does.
    const int64_t magnitude = product < 0 ? -product : product;
    const int64_t divisor = nDenominator < 0 ? -int64_t(nDenominator) : nDenominator;
    int64_t result = (magnitude + divisor / 2) / divisor;
    if ((product < 0) != (nDenominator < 0)) result = -result;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

// The text is passed as an argument, not as the format, so percent signs in it are printed
// unchanged.
extern "C" void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text) fprintf(stderr, "%s", text);
}

extern "C" void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (text) fprintf(stderr, "%s", qvlt::WideToUtf8(text).c_str());
}

// Null counts as an empty string.
extern "C" int WINAPI lstrlenA(LPCSTR s) {
    return s ? static_cast<int>(strlen(s)) : 0;
}

extern "C" int WINAPI lstrlenW(LPCWSTR s) {
    return s ? static_cast<int>(qvlt::WideLength(s)) : 0;
}
