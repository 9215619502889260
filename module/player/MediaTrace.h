// The player's trace points: pairs of calls on consecutive source lines with
// the same place and text, level 5 first, then the detail level; an error
// point pairs level 5 with MEDIA_TRACE_ERROR, which carries the last system
// error and the bare operation name.
#pragma once

#include <windows.h>

#include "module/host/QDRDVTrace.h"

#define MEDIA_TRACE(level, method, text)                                                           \
    QDRDV_Trace((level), "CMedia::" method, (text), __LINE__, ::GetCurrentThreadId(), 0, nullptr, 0)

#define MEDIA_TRACE_ERROR(method, text)                                                            \
    QDRDV_Trace(1, "CMedia::" method, (text), __LINE__, ::GetCurrentThreadId(), ::GetLastError(),  \
                (method), 0)
