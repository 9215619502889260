// Runtime classes, the message map search and the wait cursor.
#include "afx/afxobject.h"

// The null base marks the end of a record chain, which is what stops the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

// Records are compared by address, so names play no part. A class counts as derived from itself,
// and a null argument gives FALSE because the loop ends before p could equal it.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass) return TRUE;
    return FALSE;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return pClass && GetRuntimeClass()->IsDerivedFrom(pClass);
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The search stops only at an AfxSig_end row, so even an empty table needs one.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // The first match wins, so a derived class's entry hides its base's. Entries other than
        // commands store zeros for code and ids, so they match only when the caller passes 0 for
        // both.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
            if (e->nMessage == nMessage && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID)
                return e;
    }
    return nullptr;
}

namespace {
int g_waitCount = 0; // nesting of wait cursors on the user-interface thread
HCURSOR g_cursorBeforeWait = nullptr;
} // namespace

// 1 begins a wait, -1 ends one, 0 shows the wait cursor again if one runs.
void AfxDoWaitCursor(int nCode) {
    if (nCode > 0) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // Only the outermost begin saves the cursor. A nested begin gets the wait cursor back from
        // SetCursor, and storing that would lose the real one.
        if (g_waitCount++ == 0) g_cursorBeforeWait = previous;
    } else if (nCode < 0) {
        // An end without a begin is ignored, so the count cannot go negative.
        if (g_waitCount == 0) return;
        if (--g_waitCount == 0)
            SetCursor(g_cursorBeforeWait ? g_cursorBeforeWait : LoadCursorW(nullptr, IDC_ARROW));
    } else if (g_waitCount > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
}

void CCmdTarget::BeginWaitCursor() {
    AfxDoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
    AfxDoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor() {
    AfxDoWaitCursor(0);
}
