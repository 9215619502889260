// Runtime classes and message maps of the MFC subset: CObject with its class
// record, CCmdTarget with the table of message entries, and the macros that
// declare and fill both.
#pragma once

#include <windows.h>

#include "afx/afxstr.h"
#include "afx/afxtypes.h"

#define afx_msg

class CObject;
class CCmdTarget;
class CWnd;
class CDC;

// The class record behind RUNTIME_CLASS: a name, the object size and the base
// class, enough for IsKindOf.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##class_name;                                                  \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    const CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)),     \
                                                         RUNTIME_CLASS(base_class_name)};          \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                                     \
        return RUNTIME_CLASS(class_name);                                                          \
    }

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// --- Message maps -------------------------------------------------------------------

// The generic handler type every entry stores; the signature code says which
// real signature to call it with.
using AFX_PMSG = void (CCmdTarget::*)();

// Handler signatures, named by result and arguments.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_vv,     // void ()
    AfxSig_vwii,   // void (UINT, int, int)                 OnSize
    AfxSig_vwp,    // void (UINT, CPoint)                   mouse buttons and moves
    AfxSig_bD,     // BOOL (CDC*)                           OnEraseBkgnd
    AfxSig_vbNCCS, // void (BOOL, NCCALCSIZE_PARAMS*)       OnNcCalcSize
    AfxSig_hDWw,   // HBRUSH (CDC*, CWnd*, UINT)            OnCtlColor
    AfxSig_hDw,    // HBRUSH (CDC*, UINT)                   CtlColor (reflected)
    AfxSig_vt,     // void (UINT_PTR)                       OnTimer
    AfxSig_vOWNER, // void (int, LPDRAWITEMSTRUCT)          OnDrawItem
    AfxSig_vDRAW,  // void (LPDRAWITEMSTRUCT)               DrawItem (reflected)
    AfxSig_lwl,    // LRESULT (WPARAM, LPARAM)              ON_MESSAGE
    AfxSig_vW,     // void (CWnd*)                          OnSetFocus, OnKillFocus
    AfxSig_bWww,   // BOOL (CWnd*, UINT, UINT)              OnSetCursor
    AfxSig_is,     // int (LPCREATESTRUCT)                  OnCreate
    AfxSig_vbw,    // void (BOOL, UINT)                     OnShowWindow
    AfxSig_vii,    // void (int, int)                       OnMove
    AfxSig_vwwx,   // void (UINT, UINT, UINT)               OnKeyDown, OnChar
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // window message, or WM_COMMAND with nCode and the id range
    UINT nCode;    // notification code of WM_COMMAND entries
    UINT nID;      // first control id
    UINT nLastID;  // last control id
    UINT_PTR nSig; // AfxSig_*
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages come back to the control under this offset.
#define WM_REFLECT_BASE 0xBC00
#define CN_COMMAND 0

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static_assert(sizeof(ThisClass) > 0 && sizeof(TheBaseClass) > 0);                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, AfxSig_end, nullptr }                                                            \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }

// A handler as the generic type; converted back with its signature's type
// (a round trip the language defines), so the cast warning does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class T, class R, class... A> AFX_PMSG AfxMsgHandler(R (T::*pfn)(A...)) {
    return static_cast<AFX_PMSG>(reinterpret_cast<void (T::*)()>(pfn));
}
template <class Fn> Fn AfxMsgHandlerAs(AFX_PMSG pfn) {
    return reinterpret_cast<Fn>(pfn);
}
#pragma GCC diagnostic pop

// The handler's type is checked against the signature before it is stored.
#define AFX_MSG_ENTRY(msg, code, id, lastId, sig, type, fn)                                        \
    {UINT(msg), UINT(code), UINT(id), UINT(lastId), sig, AfxMsgHandler(static_cast<type>(fn))},

#define ON_COMMAND(id, memberFxn)                                                                  \
    AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AfxSig_vv, void (CCmdTarget::*)(), memberFxn)
#define ON_CONTROL(code, id, memberFxn)                                                            \
    AFX_MSG_ENTRY(WM_COMMAND, code, id, id, AfxSig_vv, void (CCmdTarget::*)(), memberFxn)
#define ON_CONTROL_REFLECT(code, memberFxn)                                                        \
    AFX_MSG_ENTRY(WM_COMMAND + WM_REFLECT_BASE, code, 0, 0, AfxSig_vv, void(CCmdTarget::*)(),      \
                  memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)

#define ON_MESSAGE(message, memberFxn)                                                             \
    AFX_MSG_ENTRY(message, 0, 0, 0, AfxSig_lwl, LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)

#define ON_WM_SIZE()                                                                               \
    AFX_MSG_ENTRY(WM_SIZE, 0, 0, 0, AfxSig_vwii, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE()                                                                               \
    AFX_MSG_ENTRY(WM_MOVE, 0, 0, 0, AfxSig_vii, void (CWnd::*)(int, int), &ThisClass::OnMove)
#define ON_WM_LBUTTONDOWN()                                                                        \
    AFX_MSG_ENTRY(WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint),               \
                  &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP()                                                                          \
    AFX_MSG_ENTRY(WM_LBUTTONUP, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint),                 \
                  &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK()                                                                      \
    AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint),             \
                  &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN()                                                                        \
    AFX_MSG_ENTRY(WM_RBUTTONDOWN, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint),               \
                  &ThisClass::OnRButtonDown)
#define ON_WM_MOUSEMOVE()                                                                          \
    AFX_MSG_ENTRY(WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, void (CWnd::*)(UINT, CPoint),                 \
                  &ThisClass::OnMouseMove)
#define ON_WM_MOUSELEAVE()                                                                         \
    AFX_MSG_ENTRY(WM_MOUSELEAVE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnMouseLeave)
#define ON_WM_PAINT()                                                                              \
    AFX_MSG_ENTRY(WM_PAINT, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_ERASEBKGND()                                                                         \
    AFX_MSG_ENTRY(WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
#define ON_WM_NCCALCSIZE()                                                                         \
    AFX_MSG_ENTRY(WM_NCCALCSIZE, 0, 0, 0, AfxSig_vbNCCS, void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*), \
                  &ThisClass::OnNcCalcSize)
#define ON_WM_CTLCOLOR()                                                                           \
    AFX_MSG_ENTRY(WM_CTLCOLOR, 0, 0, 0, AfxSig_hDWw, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT),          \
                  &ThisClass::OnCtlColor)
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
    AFX_MSG_ENTRY(WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0, 0, AfxSig_hDw, HBRUSH(CWnd::*)(CDC*, UINT), \
                  &ThisClass::CtlColor)
#define ON_WM_TIMER()                                                                              \
    AFX_MSG_ENTRY(WM_TIMER, 0, 0, 0, AfxSig_vt, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
#define ON_WM_DESTROY()                                                                            \
    AFX_MSG_ENTRY(WM_DESTROY, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_CLOSE()                                                                              \
    AFX_MSG_ENTRY(WM_CLOSE, 0, 0, 0, AfxSig_vv, void (CWnd::*)(), &ThisClass::OnClose)
#define ON_WM_DRAWITEM()                                                                           \
    AFX_MSG_ENTRY(WM_DRAWITEM, 0, 0, 0, AfxSig_vOWNER, void (CWnd::*)(int, LPDRAWITEMSTRUCT),      \
                  &ThisClass::OnDrawItem)
#define ON_WM_DRAWITEM_REFLECT()                                                                   \
    AFX_MSG_ENTRY(WM_DRAWITEM + WM_REFLECT_BASE, 0, 0, 0, AfxSig_vDRAW,                            \
                  void(CWnd::*)(LPDRAWITEMSTRUCT), &ThisClass::DrawItem)
#define ON_WM_SETFOCUS()                                                                           \
    AFX_MSG_ENTRY(WM_SETFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS()                                                                          \
    AFX_MSG_ENTRY(WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_SETCURSOR()                                                                          \
    AFX_MSG_ENTRY(WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT),           \
                  &ThisClass::OnSetCursor)
#define ON_WM_CREATE()                                                                             \
    AFX_MSG_ENTRY(WM_CREATE, 0, 0, 0, AfxSig_is, int (CWnd::*)(LPCREATESTRUCTW),                   \
                  &ThisClass::OnCreate)
#define ON_WM_SHOWWINDOW()                                                                         \
    AFX_MSG_ENTRY(WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, void (CWnd::*)(BOOL, UINT),                  \
                  &ThisClass::OnShowWindow)
#define ON_WM_KEYDOWN()                                                                            \
    AFX_MSG_ENTRY(WM_KEYDOWN, 0, 0, 0, AfxSig_vwwx, void (CWnd::*)(UINT, UINT, UINT),              \
                  &ThisClass::OnKeyDown)
#define ON_WM_CHAR()                                                                               \
    AFX_MSG_ENTRY(WM_CHAR, 0, 0, 0, AfxSig_vwwx, void (CWnd::*)(UINT, UINT, UINT),                 \
                  &ThisClass::OnChar)

// The root of every message map: it has no base and no entries of its own.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // The first entry for a message (and for WM_COMMAND its code and id),
    // searched from this class's table up through the bases; null if none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

    // The wait cursor; calls nest, the arrow comes back with the last end.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};
