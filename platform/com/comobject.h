// Helpers for the classes the platform serves: a thread-safe reference count,
// QueryInterface over a list of interfaces, and the registration of a class
// for as long as the library defining it is loaded.
#pragma once

#include "com/objbase.h"

#include <atomic>
#include <new>

// QueryInterface over the interfaces an object implements. IID_IUnknown is
// answered with the first one, so that identity holds for every interface.
template <class First, class... Rest, class Object>
HRESULT QvltQueryInterface(Object* self, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown))
        *ppv = static_cast<IUnknown*>(static_cast<First*>(self));
    else if (IsEqualIID(riid, QvltIid<First>))
        *ppv = static_cast<First*>(self);
    else
        (void)((IsEqualIID(riid, QvltIid<Rest>) && (*ppv = static_cast<Rest*>(self))) || ...);
    if (!*ppv) return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

// The reference count of an object; the object starts with one reference,
// the creator's.
class CComRefCount {
public:
    ULONG Increment() { return ++m_refs; }
    ULONG Decrement() { return --m_refs; }

private:
    std::atomic<ULONG> m_refs{1};
};

// AddRef and Release of a class whose destructor is reachable from here.
#define QVLT_REFCOUNTED_METHODS(m_refs)                                                            \
    ULONG AddRef() override {                                                                      \
        return m_refs.Increment();                                                                 \
    }                                                                                              \
    ULONG Release() override {                                                                     \
        ULONG left = m_refs.Decrement();                                                           \
        if (left == 0) delete this;                                                                \
        return left;                                                                               \
    }

// Makes an object of Class (default-constructed, one reference) and queries
// it for riid.
template <class Class> HRESULT QvltCreateObject(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    Class* object = new (std::nothrow) Class;
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// Registers a class in the process for the life of this object: a library
// keeps one at namespace scope, so its classes exist from its load to its
// unload (there is no DllMain here).
class CComClassRegistration {
public:
    using Create = HRESULT (*)(REFIID riid, void** ppv);
    CComClassRegistration(REFCLSID clsid, Create create);
    ~CComClassRegistration();
    CComClassRegistration(const CComClassRegistration&) = delete;
    CComClassRegistration& operator=(const CComClassRegistration&) = delete;

    HRESULT Result() const { return m_hr; }

private:
    DWORD m_cookie = 0;
    HRESULT m_hr = E_FAIL;
};
