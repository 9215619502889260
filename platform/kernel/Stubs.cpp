// Calls not yet implemented: each fails with ERROR_CALL_NOT_IMPLEMENTED.
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>

#define QVLT_FAIL(value)                                                                           \
    do {                                                                                           \
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);                                                  \
        return value;                                                                              \
    } while (0)

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegCreateKeyExA(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY, LPDWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegCreateKeyExW(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY, LPDWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegQueryValueExW(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegSetValueExW(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegDeleteValueA(HKEY, LPCSTR) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegDeleteValueW(HKEY, LPCWSTR) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegDeleteKeyA(HKEY, LPCSTR) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegDeleteKeyW(HKEY, LPCWSTR) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegCloseKey(HKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegFlushKey(HKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}

} // extern "C"
