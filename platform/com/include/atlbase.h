// CComPtr, by the header name that declares it.
#pragma once

#include "com/comptr.h"
