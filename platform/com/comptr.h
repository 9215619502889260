// A smart interface pointer: holds one reference and releases it.
#pragma once

#include <objbase.h>

#include <utility>

// The identifier of interface Q: the compiler's where the system headers give
// every interface one, the platform's table of QVLT_INTERFACE_ID otherwise.
#if defined(_WIN32)
#define QVLT_IID_OF(Q) __uuidof(Q)
#else
#define QVLT_IID_OF(Q) QvltIid<Q>
#endif

template <class T> class CComPtr {
public:
    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    CComPtr(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(CComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // The out pointer of a call that hands over a reference; the pointer must
    // be empty, so that no reference is lost.
    T** operator&() {
        Release();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    T* Get() const { return m_p; }

    void Release() {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Takes over a reference the caller holds.
    void Attach(T* p) {
        Release();
        m_p = p;
    }
    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    HRESULT CopyTo(T** pp) const {
        if (!pp) return E_POINTER;
        *pp = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class Q> HRESULT QueryInterface(Q** pp) const {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(QVLT_IID_OF(Q), reinterpret_cast<void**>(pp));
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr,
                             DWORD dwClsContext = CLSCTX_ALL) {
        Release();
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, QVLT_IID_OF(T),
                                  reinterpret_cast<void**>(&m_p));
    }

private:
    T* m_p = nullptr;
};
