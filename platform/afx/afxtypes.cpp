/*
 * Orders, intersects and joins rectangles, storing the result in the object only after both inputs
 * are read, so the object may itself be an input.
 */
#include "afx/afxtypes.h"

#include <algorithm>

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(const RECT* a, const RECT* b) {
    if (!a || !b) {
        SetRectEmpty();
        return FALSE;
    }
    CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom));
    // Touching edges share no area: spans 0..10 and 10..20 give left 10, right 10, which is empty.
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    *this = r;
    return TRUE;
}

BOOL CRect::UnionRect(const RECT* a, const RECT* b) {
    const bool ea = !a || CRect(a).IsRectEmpty();
    const bool eb = !b || CRect(b).IsRectEmpty();
    if (ea && eb) {
        SetRectEmpty();
        return FALSE;
    }
    // An empty input must not stretch the result through its coordinates.
    if (ea) {
        *this = *b;
        return TRUE;
    }
    if (eb) {
        *this = *a;
        return TRUE;
    }
    SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom));
    return TRUE;
}
