// The COM library of the stand-in: every object is in-process and
// free-threaded, so an apartment is only a per-thread count that keeps the
// CoInitialize/CoUninitialize contract, and creation is a registry lookup.
#include "com/comobject.h"
#include "kernel/winbase.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps the process-wide table of COM classes and creates objects from it. A request for a class
// looks in the table first and, when the class is absent, loads the library named for it and looks
// again; the class object found is then asked for a factory, which makes the object. The table
// holds one reference to each class object from registration to revocation, guarded by one mutex
// that is dropped before a library loads or a revoked object is released. The apartment count is
// per thread, and creation does not consult it.
struct Apartment {
    ULONG inits = 0;
    DWORD model = 0;
};
thread_local Apartment t_apartment;

struct GuidLess {
    // GUID is 16 bytes with no padding, so this byte order treats two identifiers as the same key
    // exactly when IsEqualGUID does.
    bool operator()(REFGUID a, REFGUID b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

struct ClassEntry {
    IUnknown* object;
    DWORD cookie;
};

// Registered class objects and the libraries that serve classes, for the
// whole process.
struct ClassRegistry {
    std::mutex lock;
    std::map<CLSID, ClassEntry, GuidLess> classes;
    std::map<CLSID, std::string, GuidLess> servers;
    DWORD nextCookie = 1;
};

ClassRegistry& Registry() {
    // Built on first use, so registrations made during library start-up find it ready. It is
    // complete before the first registering CComClassRegistration is, and therefore outlives it.
    static ClassRegistry registry;
    return registry;
}

// The registered class object, AddRef'ed; null when there is none.
IUnknown* FindClassObject(REFCLSID rclsid) {
    ClassRegistry& registry = Registry();
    std::lock_guard hold(registry.lock);
    auto found = registry.classes.find(rclsid);
    if (found == registry.classes.end()) return nullptr;
    // Taken under the lock, otherwise a concurrent revoke could drop the last reference between
    // the lookup and this call.
    found->second.object->AddRef();
    return found->second.object;
}

// Loads the library named for the class, whose start-up registers it.
IUnknown* LoadClassServer(REFCLSID rclsid) {
    std::string library;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard hold(registry.lock);
        auto found = registry.servers.find(rclsid);
        if (found == registry.servers.end()) return nullptr;
        library = found->second;
    }
    // Loaded outside the lock: the library's start-up registers its classes.
    if (!LoadLibraryA(library.c_str())) return nullptr;
    // A library that loads without registering the class gives null here, which the caller reports
    // as REGDB_E_CLASSNOTREG.
    return FindClassObject(rclsid);
}

// The class factory that CComClassRegistration registers.
class CFunctionClassFactory final : public IClassFactory {
public:
    explicit CFunctionClassFactory(CComClassRegistration::Create create) : m_create(create) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return QvltQueryInterface<IClassFactory>(this, riid, ppv);
    }
    QVLT_REFCOUNTED_METHODS(m_refs)

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        return m_create(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // Private, so the factory can only be destroyed by its own Release.
    ~CFunctionClassFactory() = default;
    CComRefCount m_refs;
    CComClassRegistration::Create m_create;
};

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    // Only this bit decides the model: 0x6 and 0x2 both give 0x2 and may be nested, while 0x0
    // conflicts with them.
    const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    Apartment& apartment = t_apartment;
    if (apartment.inits > 0) {
        // A refused call leaves the count alone, so it must not be balanced by CoUninitialize.
        if (apartment.model != model) return RPC_E_CHANGED_MODE;
        ++apartment.inits;
        return S_FALSE;
    }
    apartment.inits = 1;
    apartment.model = model;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    // The guard keeps a surplus call from wrapping the unsigned count.
    if (t_apartment.inits > 0) --t_apartment.inits;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    IUnknown* object = FindClassObject(rclsid);
    if (!object) object = LoadClassServer(rclsid);
    if (!object) return REGDB_E_CLASSNOTREG;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Drops the lookup's reference; on success the caller holds the one QueryInterface added.
    object->Release();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    // A class object that offers no IClassFactory cannot create anything, so it is reported as an
    // unregistered class.
    if (FAILED(hr)) return hr == E_NOINTERFACE ? REGDB_E_CLASSNOTREG : hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD,
                              LPDWORD lpdwRegister) {
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
    ClassRegistry& registry = Registry();
    std::lock_guard hold(registry.lock);
    // Tested before AddRef, so a refused object keeps its count and the first registration stays
    // in force.
    if (registry.classes.count(rclsid)) return CO_E_OBJISREG;
    pUnk->AddRef();
    const DWORD cookie = registry.nextCookie++;
    registry.classes.emplace(rclsid, ClassEntry{pUnk, cookie});
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* object = nullptr;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard hold(registry.lock);
        for (auto it = registry.classes.begin(); it != registry.classes.end(); ++it) {
            if (it->second.cookie == dwRegister) {
                object = it->second.object;
                registry.classes.erase(it);
                break;
            }
        }
    }
    if (!object) return CO_E_OBJNOTREG;
    object->Release(); // outside the lock: the last release may run any code
    return S_OK;
}

HRESULT QvltRegisterInprocServer(REFCLSID rclsid, LPCSTR pszLibrary) {
    if (!pszLibrary || !*pszLibrary) return E_INVALIDARG;
    ClassRegistry& registry = Registry();
    std::lock_guard hold(registry.lock);
    // A later call for the same class replaces the name; nothing is loaded yet.
    registry.servers[rclsid] = pszLibrary;
    return S_OK;
}

CComClassRegistration::CComClassRegistration(REFCLSID clsid, Create create) {
    auto* factory = new (std::nothrow) CFunctionClassFactory(create);
    if (!factory) {
        m_hr = E_OUTOFMEMORY;
        return;
    }
    m_hr =
        CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    // Gives up the creator's reference: after success the registry's remains, after a refusal this
    // frees the factory.
    factory->Release();
}

CComClassRegistration::~CComClassRegistration() {
    // A refused registration owns no entry, so there is nothing to revoke.
    if (SUCCEEDED(m_hr)) CoRevokeClassObject(m_cookie);
}
