// The large view's trace points. A trace point is a pair of calls on
// consecutive source lines with the same place and text: level 5 first, then
// the method's detail level (2 or 3); an error point pairs level 5 with
// TRV_TRACE_ERROR, which carries the last system error and the method name.
#pragma once

#include <windows.h>

#include "module/host/QDRDVTrace.h"

#define TRV_TRACE(level, method, text)                                                             \
    QDRDV_Trace((level), "CTRVImageDlg::" method, (text), __LINE__, ::GetCurrentThreadId(), 0,     \
                nullptr, 0)

#define TRV_TRACE_ERROR(method, text)                                                              \
    QDRDV_Trace(1, "CTRVImageDlg::" method, (text), __LINE__, ::GetCurrentThreadId(),              \
                ::GetLastError(), (method), 0)
