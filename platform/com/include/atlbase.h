// CComPtr, by the header name that declares it. Reached by its path beside
// this folder, so that the header also serves over the system's own COM
// headers.
#pragma once

#include "../comptr.h"
