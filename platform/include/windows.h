// The Win32 surface of the platform stand-in, included the way Windows code
// includes the system header.
#pragma once

#include "kernel/wintypes.h"

#include "gdi/wingdi.h"
#include "kernel/winbase.h"
#include "kernel/winerror.h"
#include "kernel/winnls.h"
#include "registry/winreg.h"
#include "user/winctrl.h"
#include "user/winuser.h"
