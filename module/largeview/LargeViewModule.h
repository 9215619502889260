// The large view module's one export and its start state.
#pragma once

#include <afxwin.h>

class CTreeNode;

// Shows the node's medium modally in the screen rectangle. Returns 2 (Back),
// 8 (the hidden button 6003), 3 (the adjust window closed the view), 1 (the
// last medium was deleted) or -1 (the dialog could not be created).
int TRVShowLargeImageWindow(CTreeNode* pNode, const CRect& rcWindow);

// TRUE once the module's start has put it into the resource chain.
BOOL TRVLargeViewModuleStarted();
const AFX_EXTENSION_MODULE& TRVLargeViewExtensionModule();
