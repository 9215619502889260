// The C runtime's thread start, as Windows code calls it.
#pragma once

#include "kernel/winbase.h"

extern "C" {

// Starts `start_address(arglist)` on a new thread. Returns a thread HANDLE
// (as an integer) for WaitForSingleObject, GetExitCodeThread and CloseHandle,
// or 0 on failure. initflag may be CREATE_SUSPENDED (ResumeThread starts it).
uintptr_t _beginthreadex(void* security, unsigned stack_size,
                         unsigned(__stdcall* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr);
// Ends the calling thread started by _beginthreadex with `retval` as exit code.
[[noreturn]] void _endthreadex(unsigned retval);

} // extern "C"
