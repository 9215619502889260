// The root interface: identity through QueryInterface, lifetime through
// reference counts. Every interface pointer handed out has been AddRef'ed and
// is Release'd by its receiver; an object frees itself on the last Release.
#pragma once

#include "com/guiddef.h"

#include <type_traits>

// The identifier of an interface type, for CComPtr and IID_PPV_ARGS; declared
// beside each interface with QVLT_INTERFACE_ID. Internal linkage throughout,
// like the identifiers themselves.
template <class T> struct QvltInterfaceId;
#define QVLT_INTERFACE_ID(Interface, iid)                                                          \
    template <> struct QvltInterfaceId<Interface> {                                                \
        static constexpr const IID& Get() { return iid; }                                          \
    }
template <class T> constexpr const IID& QvltIid = QvltInterfaceId<T>::Get();

// The interface identifier and the out pointer of a query, from the pointer.
#define IID_PPV_ARGS(pp)                                                                           \
    QvltIid<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>,                      \
        reinterpret_cast<void**>(pp)

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);

struct IUnknown {
    // S_OK and an AddRef'ed pointer to the interface, or E_NOINTERFACE with
    // *ppvObject set to null. A query for IID_IUnknown gives the same pointer
    // from every interface of one object.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects are freed by Release, never deleted through an interface.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
QVLT_INTERFACE_ID(IUnknown, IID_IUnknown);

// Makes the objects of one class; what CoCreateInstance asks.
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
QVLT_INTERFACE_ID(IClassFactory, IID_IClassFactory);
