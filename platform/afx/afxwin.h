// The MFC subset, included the way framework code includes its main header.
#pragma once

#include <windows.h>

#include "afx/afxctrl.h"
#include "afx/afxdlg.h"
#include "afx/afxdllx.h"
#include "afx/afxfile.h"
#include "afx/afxgdi.h"
#include "afx/afxobject.h"
#include "afx/afxstr.h"
#include "afx/afxtypes.h"
#include "afx/afxwnd.h"
