// CString, by the header name MFC declares it in.
#pragma once

#include "afx/afxstr.h"
