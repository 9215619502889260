// The host's trace: one line per call in the log file, filtered by level
// (1 error, 2 and 3 detail, 5 entry). Never fails its caller.
#pragma once

#include <windows.h>

int QDRDV_Trace(int nLevel, const char* pszPlace, const char* pszText, int nLine, DWORD dwThreadId,
                DWORD dwLastError, const char* pszMethod, int nReserved);
