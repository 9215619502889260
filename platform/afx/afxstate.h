// Internal state of the MFC subset: the object maps (permanent objects by
// handle, process-wide; temporary objects per thread) and the per-thread
// state of message handling.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "afx/afxgdi.h"
#include "afx/afxwnd.h"

class CDialog;

// Permanent objects by handle. Handles carry generation bits, so a stale
// entry cannot be found through a reused handle value.
template <class Handle, class Object> class AfxPermanentMap {
public:
    Object* Find(Handle h) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(h);
        return it == m_map.end() ? nullptr : it->second;
    }
    // False when the handle already has an object.
    bool Add(Handle h, Object* p) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_map.emplace(h, p).second;
    }
    void Remove(Handle h, Object* p) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_map.find(h);
        if (it != m_map.end() && it->second == p) m_map.erase(it);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<Handle, Object*> m_map;
};

// Temporary objects of one thread; they own no handle.
template <class Handle, class Object> class AfxTempMap {
public:
    Object* Find(Handle h) const {
        auto it = m_map.find(h);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    Object* Add(Handle h, std::unique_ptr<Object> p) {
        Object* raw = p.get();
        m_map[h] = std::move(p);
        return raw;
    }
    template <class Release> void Clear(Release release) {
        auto map = std::move(m_map);
        m_map.clear();
        for (auto& [h, p] : map)
            release(*p);
    }
    size_t Size() const { return m_map.size(); }

private:
    std::unordered_map<Handle, std::unique_ptr<Object>> m_map;
};

struct AfxWndMaps {
    static AfxPermanentMap<HWND, CWnd>& Permanent();
};

struct AfxTempObjects {
    AfxTempMap<HWND, CWnd> windows;
    AfxTempMap<HDC, CDC> dcs;
    AfxTempMap<HGDIOBJ, CGdiObject> objects;
    void Clear();
    ~AfxTempObjects() { Clear(); }
};

struct AfxThreadState {
    MSG lastSentMsg{};           // the message being handled (Default, reflection)
    HWND hLockoutNotifyWindow{}; // UpdateData runs: ignore its controls' notifications
    CWnd* pWndInit = nullptr;    // the object whose window is being created
    AfxTempObjects temps;
};
AfxThreadState& AfxGetThreadState();

AfxPermanentMap<HDC, CDC>& AfxPermanentDCs();
AfxPermanentMap<HGDIOBJ, CGdiObject>& AfxPermanentGdiObjects();

// Traces an exception that left a message handler (the caller carries on).
void AfxTraceHandlerException(const char* where, UINT message, HWND hWnd);

// 1 begins a wait cursor, -1 ends one, 0 shows it again while one runs.
void AfxDoWaitCursor(int nCode);
