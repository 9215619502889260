// CPoint, CSize and CRect, by the header name that declares them.
#pragma once

#include "afx/afxtypes.h"
