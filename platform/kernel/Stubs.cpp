// Calls not yet implemented: each fails with ERROR_CALL_NOT_IMPLEMENTED.
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>

// Returns from the function that uses it, so nothing after it runs. The loop that runs once makes
// it a single statement that takes a semicolon. The argument is whatever that function's callers
// recognise as failure.
#define QVLT_FAIL(value)                                                                           \
    do {                                                                                           \
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);                                                  \
        return value;                                                                              \
    } while (0)

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR) {
    QVLT_FAIL(nullptr);
}
HMODULE WINAPI LoadLibraryW(LPCWSTR) {
    QVLT_FAIL(nullptr);
}
HMODULE WINAPI LoadLibraryExA(LPCSTR, HANDLE, DWORD) {
    QVLT_FAIL(nullptr);
}
HMODULE WINAPI LoadLibraryExW(LPCWSTR, HANDLE, DWORD) {
    QVLT_FAIL(nullptr);
}
BOOL WINAPI FreeLibrary(HMODULE) {
    QVLT_FAIL(FALSE);
}
FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR) {
    QVLT_FAIL(nullptr);
}
HMODULE WINAPI GetModuleHandleA(LPCSTR) {
    QVLT_FAIL(nullptr);
}
HMODULE WINAPI GetModuleHandleW(LPCWSTR) {
    QVLT_FAIL(nullptr);
}
DWORD WINAPI GetModuleFileNameA(HMODULE, LPSTR, DWORD) {
    QVLT_FAIL(0);
}
DWORD WINAPI GetModuleFileNameW(HMODULE, LPWSTR, DWORD) {
    QVLT_FAIL(0);
}
HRSRC WINAPI FindResourceA(HMODULE, LPCSTR, LPCSTR) {
    QVLT_FAIL(nullptr);
}
HRSRC WINAPI FindResourceW(HMODULE, LPCWSTR, LPCWSTR) {
    QVLT_FAIL(nullptr);
}
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC) {
    QVLT_FAIL(nullptr);
}
// Passes its argument through and sets no error. Since LoadResource here gives null, a caller that
// chains the two gets null.
LPVOID WINAPI LockResource(HGLOBAL h) {
    return h;
}
DWORD WINAPI SizeofResource(HMODULE, HRSRC) {
    QVLT_FAIL(0);
}
// Does not touch the last error, unlike the calls around it.
BOOL WINAPI FreeResource(HGLOBAL) {
    return FALSE;
}
// Has no result through which to report a failure, so the registration is dropped silently.
void QvltRegisterBuiltinExport(const char*, const char*, FARPROC) {}
HMODULE QvltModuleFromAddress(const void*) {
    QVLT_FAIL(nullptr);
}
BOOL QvltRegisterResource(HMODULE, LPCSTR, LPCSTR, const void*, DWORD) {
    QVLT_FAIL(FALSE);
}

// The start routine is never run, and the thread id output is left unwritten.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                           LPDWORD) {
    QVLT_FAIL(nullptr);
}
DWORD WINAPI ResumeThread(HANDLE) {
    // Zero would be a valid previous suspend count, so failure has to be -1.
    QVLT_FAIL((DWORD)-1);
}
BOOL WINAPI TerminateThread(HANDLE, DWORD) {
    QVLT_FAIL(FALSE);
}
// The exit code output is not written, so callers must test the result before reading it.
BOOL WINAPI GetExitCodeThread(HANDLE, LPDWORD) {
    QVLT_FAIL(FALSE);
}
BOOL WINAPI SetThreadPriority(HANDLE, int) {
    QVLT_FAIL(FALSE);
}
int WINAPI GetThreadPriority(HANDLE) {
    // Zero is the normal priority, so failure needs this special value.
    QVLT_FAIL(THREAD_PRIORITY_ERROR_RETURN);
}
HANDLE WINAPI GetCurrentThread() {
    // Going through LONG_PTR keeps the sign when widening, so on a 64-bit build the handle is -2
    // over its full width. It is a constant and needs no closing.
    return (HANDLE)(LONG_PTR)-2;
}
// The same id for every thread, so it cannot be used to tell threads apart.
DWORD WINAPI GetCurrentThreadId() {
    return 0;
}
DWORD WINAPI GetCurrentProcessId() {
    return 0;
}
// Returns at once, so a loop that polls with Sleep runs without pause.
void WINAPI Sleep(DWORD) {}
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR) {
    QVLT_FAIL(nullptr);
}
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR) {
    QVLT_FAIL(nullptr);
}
BOOL WINAPI SetEvent(HANDLE) {
    QVLT_FAIL(FALSE);
}
BOOL WINAPI ResetEvent(HANDLE) {
    QVLT_FAIL(FALSE);
}
DWORD WINAPI WaitForSingleObject(HANDLE, DWORD) {
    // WAIT_FAILED rather than 0, because 0 would tell the caller that the object was signalled.
    QVLT_FAIL(WAIT_FAILED);
}
DWORD WINAPI WaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD) {
    QVLT_FAIL(WAIT_FAILED);
}
// The critical section calls neither read nor write the structure and give no mutual exclusion.
// Neither CreateThread nor _beginthreadex starts a thread here, but threads made in other ways are
// not kept apart.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION) {}
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION) {}
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION) {}
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION) {
    // Consistent with EnterCriticalSection, which also lets every caller in.
    return TRUE;
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION) {}
// Zero means failure. The reason is in the last error; errno is not set here.
uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*) {
    QVLT_FAIL(0);
}
// Does not return, as callers rely on; the exit code is discarded.
void _endthreadex(unsigned) {
    for (;;) {
    }
}


// The user, system and thread locale queries return one fixed value, so they agree with each
// other, and they leave the last error alone.
LCID WINAPI GetUserDefaultLCID() {
    return 0x409;
}
LCID WINAPI GetSystemDefaultLCID() {
    return 0x409;
}
LANGID WINAPI GetUserDefaultLangID() {
    return 0x409;
}
LANGID WINAPI GetSystemDefaultLangID() {
    return 0x409;
}
LCID WINAPI GetThreadLocale() {
    return 0x409;
}
// Zero also answers a request for the needed length, so callers cannot size a buffer. The buffer
// is left untouched.
int WINAPI GetDateFormatA(LCID, DWORD, const SYSTEMTIME*, LPCSTR, LPSTR, int) {
    QVLT_FAIL(0);
}
int WINAPI GetDateFormatW(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int) {
    QVLT_FAIL(0);
}
int WINAPI GetTimeFormatA(LCID, DWORD, const SYSTEMTIME*, LPCSTR, LPSTR, int) {
    QVLT_FAIL(0);
}
int WINAPI GetTimeFormatW(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int) {
    QVLT_FAIL(0);
}
void QvltSetLocaleForTesting(const char*) {}

// Registry calls give the error as their result instead of setting the last error, so the macro is
// not used. Output keys are left unwritten.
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
// Type, data and size outputs stay as the caller set them.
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
// Closing fails too, whatever key is passed, including a predefined one.
LSTATUS WINAPI RegCloseKey(HKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}
LSTATUS WINAPI RegFlushKey(HKEY) {
    return ERROR_CALL_NOT_IMPLEMENTED;
}

} // extern "C"
