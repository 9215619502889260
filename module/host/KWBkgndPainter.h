// The background painter of the host's control library KWCTRL32. The large
// view constructs and destroys one with its dialog and does not drive it.
#pragma once

class CKWBkgndPainter {
public:
    CKWBkgndPainter();
    virtual ~CKWBkgndPainter();
    CKWBkgndPainter(const CKWBkgndPainter&) = delete;
    CKWBkgndPainter& operator=(const CKWBkgndPainter&) = delete;
};
