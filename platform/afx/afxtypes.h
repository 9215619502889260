// The MFC geometry types: thin value classes over the Win32 structures, so a
// CRect passes wherever a RECT* is expected.
#pragma once

#include <windows.h>

// Adds no data member and no virtual function, so the layout stays that of SIZE. The arithmetic is
// component by component, with no overflow check.
class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(const SIZE& s) : SIZE(s) {}

    bool operator==(const SIZE& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const SIZE& s) const { return !(*this == s); }
    CSize operator+(const SIZE& s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(const SIZE& s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    void operator+=(const SIZE& s) {
        cx += s.cx;
        cy += s.cy;
    }
    void operator-=(const SIZE& s) {
        cx -= s.cx;
        cy -= s.cy;
    }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(const POINT& p) : POINT(p) {}
    // Explicit, so a size never turns into a point unnoticed where only a position makes sense.
    explicit CPoint(const SIZE& s) : POINT{s.cx, s.cy} {}

    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    void Offset(const POINT& p) { Offset(p.x, p.y); }
    void SetPoint(int x0, int y0) {
        x = x0;
        y = y0;
    }
    bool operator==(const POINT& p) const { return x == p.x && y == p.y; }
    bool operator!=(const POINT& p) const { return !(*this == p); }
    CPoint operator+(const SIZE& s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(const SIZE& s) const { return CPoint(x - s.cx, y - s.cy); }
    CPoint operator+(const POINT& p) const { return CPoint(x + p.x, y + p.y); }
    // Two points differ by a distance, hence CSize; taking a SIZE away from a point gives another
    // point instead.
    CSize operator-(const POINT& p) const { return CSize(x - p.x, y - p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    void operator+=(const SIZE& s) { Offset(s.cx, s.cy); }
    void operator-=(const SIZE& s) { Offset(-s.cx, -s.cy); }
    void operator+=(const POINT& p) { Offset(p.x, p.y); }
    void operator-=(const POINT& p) { Offset(-p.x, -p.y); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // A null pointer gives the zero rectangle instead of being dereferenced.
    CRect(const RECT* p) : RECT(p ? *p : RECT{0, 0, 0, 0}) {}
    // The far corner is derived: point (10, 20) with size (30, 40) gives right 40 and bottom 60.
    CRect(const POINT& topLeft, const SIZE& size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    CRect(const POINT& topLeft, const POINT& bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // The pointer is to this object itself, so a call that writes through it changes this
    // rectangle directly.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // Negative while the edges are in reverse order; call NormalizeRect first when a true extent
    // is needed.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction towards zero: edges 1 and 4 give 2, edges -3 and 0 give
    // -1.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty: no area (width or height not positive); null: all four zero.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than empty: (5, 5, 5, 5) is empty but not null.
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // The right and bottom edges are outside the rectangle, as in Win32.
    BOOL PtInRect(const POINT& p) const {
        // With left 0 and right 10, x = 0 and x = 9 are inside and x = 10 is not. A rectangle with
        // reversed edges contains no point.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }

    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // A null source leaves the rectangle as it was, whereas the pointer constructor gives zeros.
    void CopyRect(const RECT* p) {
        if (p) *static_cast<RECT*>(this) = *p;
    }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(const POINT& p) { OffsetRect(p.x, p.y); }
    void OffsetRect(const SIZE& s) { OffsetRect(s.cx, s.cy); }
    // Both pairs of edges shift by the same distance, so the size is kept: left 10, right 30 moved
    // to x = 50 gives right 70.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToX(int x) { OffsetRect(x - left, 0); }
    void MoveToY(int y) { OffsetRect(0, y - top); }
    // Each side moves outwards, so the width grows by twice dx and the height by twice dy.
    void InflateRect(int dx, int dy) {
        left -= dx;
        top -= dy;
        right += dx;
        bottom += dy;
    }
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Deflating by more than half the size crosses the edges: 0..10 deflated by 6 becomes 6..4,
    // which counts as empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect();
    // Both return FALSE and leave an empty rectangle when there is no overlap
    // (Intersect) or both inputs are empty (Union), as the Win32 calls do.
    BOOL IntersectRect(const RECT* a, const RECT* b);
    BOOL UnionRect(const RECT* a, const RECT* b);

    bool operator==(const RECT& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const RECT& r) const { return !(*this == r); }
    CRect& operator=(const RECT& r) {
        *static_cast<RECT*>(this) = r;
        return *this;
    }
};
