// CDC and the drawing objects: thin wrappers over the GDI calls, with the
// permanent and temporary object maps of their handles.
#include "afx/afxgdi.h"

#include <cstring>

#include "afx/afxdllx.h"
#include "afx/afxstate.h"

// Ties GDI handles to C++ objects and draws through them. The creation calls feed a new handle to
// Attach, which records it in a shared permanent map, and Detach takes it out before the handle is
// deleted or released. FromHandle looks in that map first, then among the thread's temporary
// objects, and wraps a handle found in neither. SelectObject uses this to hand back the replaced
// object, which the caller should select again before destroying its own. The window DC classes
// differ from CDC in giving their handle back to the window instead of deleting it.
AfxPermanentMap<HDC, CDC>& AfxPermanentDCs() {
    // Allocated on first use and never freed, so objects with static lifetime can still take
    // themselves out of the map while the program exits.
    static auto* map = new AfxPermanentMap<HDC, CDC>;
    return *map;
}

AfxPermanentMap<HGDIOBJ, CGdiObject>& AfxPermanentGdiObjects() {
    static auto* map = new AfxPermanentMap<HGDIOBJ, CGdiObject>;
    return *map;
}

// --- CGdiObject ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

CGdiObject::~CGdiObject() {
    DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
    if (!hObject) return nullptr;
    if (CGdiObject* p = AfxPermanentGdiObjects().Find(hObject)) return p;
    auto& temps = AfxGetThreadState().temps.objects;
    if (CGdiObject* p = temps.Find(hObject)) return p;
    std::unique_ptr<CGdiObject> obj;
    // The handle's real type picks the class, and the typed FromHandle methods depend on it: their
    // dynamic_cast gives null on a mismatch, as for CPen::FromHandle with a brush handle.
    switch (::GetObjectType(hObject)) {
    case OBJ_PEN:
        obj = std::make_unique<CPen>();
        break;
    case OBJ_BRUSH:
        obj = std::make_unique<CBrush>();
        break;
    case OBJ_FONT:
        obj = std::make_unique<CFont>();
        break;
    case OBJ_BITMAP:
        obj = std::make_unique<CBitmap>();
        break;
    case 0:
        return nullptr; // not an object
    default:
        obj = std::make_unique<CGdiObject>();
        break;
    }
    // Set directly, which keeps the object out of the permanent map. The destructor deletes
    // whatever m_hObject still holds, so this must be cleared before a temporary object is
    // destroyed.
    obj->m_hObject = hObject;
    return temps.Add(hObject, std::move(obj));
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    // A second handle is refused rather than replacing the first. A null from a failed creation
    // call also ends here, which is how the Create methods come to return FALSE.
    if (!hObject || m_hObject) return FALSE;
    if (!AfxPermanentGdiObjects().Add(hObject, this)) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

// Hands ownership to the caller, who must then delete the handle; null when the object held
// nothing.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h) AfxPermanentGdiObjects().Remove(h, this);
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach runs first, so the map entry is gone before GDI can reuse the handle value for
    // another object.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObjectW(m_hObject, nCount, lpObject);
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    return Attach(::GetStockObject(nIndex));
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
    // A constructor has no result to report failure with; m_hObject stays null in that case.
    CreatePen(nPenStyle, nWidth, crColor);
}

CPen* CPen::FromHandle(HPEN hPen) {
    return dynamic_cast<CPen*>(CGdiObject::FromHandle(hPen));
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

CBrush::CBrush(COLORREF crColor) {
    CreateSolidBrush(crColor);
}

CBrush* CBrush::FromHandle(HBRUSH hBrush) {
    return dynamic_cast<CBrush*>(CGdiObject::FromHandle(hBrush));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(::CreateSolidBrush(crColor));
}

CFont* CFont::FromHandle(HFONT hFont) {
    return dynamic_cast<CFont*>(CGdiObject::FromHandle(hFont));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) {
    return lpLogFont ? Attach(::CreateFontIndirectA(lpLogFont)) : FALSE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily,
                       LPCSTR lpszFacename) {
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                                bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                                nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName) {
    LOGFONTA lf{};
    // A negative height asks for character height instead of cell height. A size of 120 (12
    // points) gives 120 * 96 / 720 = 16 pixels, stored as -16.
    lf.lfHeight = -::MulDiv(nPointSize, 96, 720);
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf starts zeroed and its last byte is never written, so a name that is too long is cut but
    // still terminated.
    if (lpszFaceName) std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTW* pLogFont) const {
    return ::GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont);
}

CBitmap* CBitmap::FromHandle(HBITMAP hBitmap) {
    return dynamic_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCEA(nIDResource));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
    // Tested before anything is loaded, because Attach would refuse the new bitmap and leave it
    // without an owner.
    if (m_hObject) return FALSE;
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    HRSRC res = ::FindResourceA(hInst, lpszResourceName, RT_BITMAP);
    if (!res) return FALSE;
    HGLOBAL mem = ::LoadResource(hInst, res);
    // The locked bytes belong to the module and are not freed here; the pixels are copied out of
    // them.
    const void* data = mem ? ::LockResource(mem) : nullptr;
    if (!data) return FALSE;
    HBITMAP bmp = AfxCreateBitmapFromPackedDib(data, ::SizeofResource(hInst, res));
    return bmp ? Attach(bmp) : FALSE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const {
    return ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap);
}

HBITMAP AfxCreateBitmapFromPackedDib(const void* data, DWORD size) {
    // BITMAPINFOHEADER, then the colour table, then the rows (bottom-up
    // unless the height is negative); each length is checked before use.
    if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    // Copied rather than cast, so data need not be aligned for the structure.
    std::memcpy(&h, data, sizeof h);
    // Longer headers, such as the 124-byte BITMAPV5HEADER, are accepted as long as they fit in the
    // data.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return nullptr;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1)
        return nullptr;
    if (h.biCompression != BI_RGB) return nullptr;
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    // A count of 0 means a full palette up to 8 bits: 8 bits gives 256 entries, or 1024 bytes. At
    // 24 and 32 bits a table is optional, but one that is declared still has to be stepped over to
    // reach the pixels.
    uint64_t colours = bits <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bits)) : h.biClrUsed;
    if (bits <= 8 && colours > (1u << bits)) return nullptr;
    const uint64_t width = uint64_t(h.biWidth);
    const uint64_t height = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, and (240 + 31) / 32 * 4 = 32
    // bytes.
    const uint64_t stride = (width * uint64_t(bits) + 31) / 32 * 4;
    const uint64_t tableBytes = colours * 4;
    const uint64_t pixelOffset = uint64_t(h.biSize) + tableBytes;
    // With both sides at most 65536, stride * height is at most 2^34 and fits easily in 64 bits.
    if (height > (1u << 16) || width > (1u << 16)) return nullptr;
    // The offset is tested first, since size - pixelOffset would wrap to a huge number if the
    // table ran past the end.
    if (pixelOffset > size || stride * height > size - pixelOffset) return nullptr;

    std::vector<unsigned char> info(sizeof(BITMAPINFOHEADER) + size_t(tableBytes));
    BITMAPINFOHEADER ih = h;
    // The rebuilt header is always the plain one, so the colour table can follow it directly
    // whatever the length of the source header. biHeight keeps its sign, which lets the rows be
    // copied in their stored order.
    ih.biSize = sizeof(BITMAPINFOHEADER);
    ih.biClrUsed = DWORD(colours);
    std::memcpy(info.data(), &ih, sizeof ih);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (tableBytes) std::memcpy(info.data() + sizeof ih, bytes + h.biSize, size_t(tableBytes));
    void* pixels = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()),
                                     DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bmp || !pixels) {
        if (bmp) ::DeleteObject(bmp);
        return nullptr;
    }
    // A DIB section pads its rows in the same way, so one copy moves them all. The memory belongs
    // to the bitmap and goes away with it.
    std::memcpy(pixels, bytes + pixelOffset, size_t(stride * height));
    return bmp;
}

// --- CDC -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC() {
    // The derived window DCs have already called Detach by now, so m_hDC is null for them and
    // nothing is deleted.
    if (m_hDC) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC hDC) {
    if (!hDC) return nullptr;
    if (CDC* p = AfxPermanentDCs().Find(hDC)) return p;
    auto& temps = AfxGetThreadState().temps.dcs;
    if (CDC* p = temps.Find(hDC)) return p;
    auto dc = std::make_unique<CDC>();
    // As with temporary drawing objects, both handles are set without Attach and must be cleared
    // before destruction, or ~CDC would delete a DC it does not own.
    dc->m_hDC = dc->m_hAttribDC = hDC;
    return temps.Add(hDC, std::move(dc));
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC || m_hDC) return FALSE;
    if (!AfxPermanentDCs().Add(hDC, this)) return FALSE;
    // Drawing goes to m_hDC while text measuring asks m_hAttribDC; here both name the same DC.
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) AfxPermanentDCs().Remove(h, this);
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    // A null pDC gives a memory DC compatible with the screen.
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC) {
    return ::RestoreDC(m_hDC, nSavedDC);
}

int CDC::GetDeviceCaps(int nIndex) const {
    return ::GetDeviceCaps(m_hDC, nIndex);
}

// A null pPen selects nothing and returns null. The result may be a temporary object, so it should
// not be kept beyond the drawing at hand.
CPen* CDC::SelectObject(CPen* pPen) {
    return CPen::FromHandle(static_cast<HPEN>(SelectObject(pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    return CBrush::FromHandle(
        static_cast<HBRUSH>(SelectObject(pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont) {
    return CFont::FromHandle(static_cast<HFONT>(SelectObject(pFont ? pFont->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    return CBitmap::FromHandle(
        static_cast<HBITMAP>(SelectObject(pBitmap ? pBitmap->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    return CGdiObject::FromHandle(SelectObject(pObject ? pObject->m_hObject : nullptr));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    return hObject ? ::SelectObject(m_hDC, hObject) : nullptr;
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    return CGdiObject::FromHandle(SelectObject(::GetStockObject(nIndex)));
}

// Returns the previous colour, so a caller can put it back afterwards.
COLORREF CDC::SetTextColor(COLORREF crColor) {
    return ::SetTextColor(m_hDC, crColor);
}
COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hDC);
}
COLORREF CDC::SetBkColor(COLORREF crColor) {
    return ::SetBkColor(m_hDC, crColor);
}
COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hDC);
}
int CDC::SetBkMode(int nBkMode) {
    return ::SetBkMode(m_hDC, nBkMode);
}
UINT CDC::SetTextAlign(UINT nFlags) {
    return ::SetTextAlign(m_hDC, nFlags);
}
int CDC::SetStretchBltMode(int nStretchMode) {
    return ::SetStretchBltMode(m_hDC, nStretchMode);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::TextOut(int x, int y, const CString& str) {
    return TextOut(x, y, str, str.GetLength());
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     const INT* lpDxWidths) {
    return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return DrawText(str, str.GetLength(), lpRect, nFormat);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    // Stays 0 by 0 if the GDI call fails, as no error is passed on.
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

CSize CDC::GetTextExtent(const CString& str) const {
    return GetTextExtent(str, str.GetLength());
}

BOOL CDC::GetTextMetrics(LPTEXTMETRICW lpMetrics) const {
    return ::GetTextMetricsW(m_hAttribDC, lpMetrics);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::MoveTo(POINT point) {
    return MoveTo(point.x, point.y);
}

BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}

BOOL CDC::LineTo(POINT point) {
    return LineTo(point.x, point.y);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    if (pBrush) ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->m_hObject));
}

// The background colour stays set to clr afterwards, as callers expect.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    if (!lpRect) return;
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
    // The right and bottom edges are exclusive: x 10 with cx 5 fills columns 10 to 14.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    if (pBrush) ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->m_hObject));
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::Rectangle(LPCRECT lpRect) {
    return lpRect ? Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
    if (!lpRect) return;
    const int x = lpRect->left, y = lpRect->top;
    const int cx = lpRect->right - x, cy = lpRect->bottom - y;
    // The top-left colour stops one pixel short, so the other colour owns the top-right and
    // bottom-left corners. For a 10 by 5 rectangle at 0,0 the top line covers columns 0 to 8,
    // while the right line is column 9 and the bottom line is row 4, both at full length.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::DrawFocusRect(m_hDC, lpRect);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) {
    // A null source suits raster operations that read no source, such as PATCOPY.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                    dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    return ::SetPixel(m_hDC, x, y, crColor);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    HDC h = ::BeginPaint(m_hWnd, &m_ps);
    if (h) Attach(h);
}

CPaintDC::~CPaintDC() {
    // Only empties the object, so that ~CDC does not delete the DC; EndPaint finds the handle in
    // m_ps.
    Detach();
    if (m_hWnd) ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // A null window gives the DC of the whole screen, and the destructor releases it with the same
    // null.
    HDC h = ::GetDC(m_hWnd);
    if (h) Attach(h);
}

CClientDC::~CClientDC() {
    // Taken out before ~CDC runs, because a DC from GetDC has to be released, not deleted.
    HDC h = Detach();
    if (h) ::ReleaseDC(m_hWnd, h);
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    // Unlike GetDC, this covers the whole window, including its title bar and borders.
    HDC h = ::GetWindowDC(m_hWnd);
    if (h) Attach(h);
}

CWindowDC::~CWindowDC() {
    HDC h = Detach();
    if (h) ::ReleaseDC(m_hWnd, h);
}
