// The Win32 surface of the platform stand-in, included the way Windows code
// includes the system header. Each subsystem's header joins once it exists.
#pragma once

#include "kernel/wintypes.h"

#if __has_include("kernel/winerror.h")
#include "kernel/winerror.h"
#endif
#if __has_include("kernel/winbase.h")
#include "kernel/winbase.h"
#endif
#if __has_include("kernel/winnls.h")
#include "kernel/winnls.h"
#endif
#if __has_include("registry/winreg.h")
#include "registry/winreg.h"
#endif
#if __has_include("gdi/wingdi.h")
#include "gdi/wingdi.h"
#endif
#if __has_include("user/winuser.h")
#include "user/winuser.h"
#endif
#if __has_include("user/winctrl.h")
#include "user/winctrl.h"
#endif
#if __has_include("com/objbase.h")
#include "com/objbase.h"
#endif
