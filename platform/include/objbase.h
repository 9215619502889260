// The COM library calls and the root interface, by the header name Windows
// code includes them by.
#pragma once

#include "com/objbase.h"
