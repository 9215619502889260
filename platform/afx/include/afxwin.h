// The MFC window, dialog and GDI classes, by the header name MFC code includes.
#pragma once

#include "afx/afxwin.h"
