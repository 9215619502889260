// The host's adjust window: brightness, contrast and saturation of a photo
// with a live preview.
#pragma once

#include <afxstr.h>

// Runs the window modally over the photo at pszPath (nFlags 0). 1: an
// adjusted copy was saved beside the photo and its path is in *pOut; 2: the
// large view is to close as well; 0: cancelled, or the photo could not be
// opened (no window is shown then).
int TRVShowAdjustWindow(const char* pszPath, CString* pOut, int nFlags);
