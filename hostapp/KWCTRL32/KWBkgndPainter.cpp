#include "module/host/KWBkgndPainter.h"

// The painter draws nothing here: the viewer's dialogs paint their own
// background, and the large view only ties one painter to its lifetime.
CKWBkgndPainter::CKWBkgndPainter() = default;
CKWBkgndPainter::~CKWBkgndPainter() = default;
