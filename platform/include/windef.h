// The base types, handles and calling conventions alone, for headers that need
// no more of <windows.h>.
#pragma once

#include "kernel/wintypes.h"
