// Extension modules and the resource chain: the application's resources
// first, then each library that joined, the newest first.
#include "afx/afxdllx.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "afx/afxwnd.h"

namespace {

// The mutex guards all the other fields. The list holds plain pointers that CDynLinkLibrary
// objects add and remove themselves; resourceSet tells a null handle set on purpose from one never
// set.
struct Chain {
    std::mutex mutex;
    std::vector<CDynLinkLibrary*> libraries; // the newest last
    HINSTANCE resource = nullptr;
    bool resourceSet = false;
};

Chain& TheChain() {
    static auto* chain = new Chain; // outlives the static destructors of libraries
    return *chain;
}

} // namespace

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    if (!hModule) return FALSE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
    // Makes a second call, or one for a module that never started, do nothing.
    if (!state.bInitialized) return;
    // The pointers are collected under the lock and deleted after its release. Each destructor
    // takes the same non-recursive mutex and erases from the list being walked here, so deleting
    // inside the loop would deadlock.
    std::vector<CDynLinkLibrary*> ours;
    {
        Chain& c = TheChain();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (CDynLinkLibrary* p : c.libraries)
            if (bAll || p->m_hModule == state.hModule) ours.push_back(p);
    }
    for (CDynLinkLibrary* p : ours)
        delete p; // leaves the chain in its destructor
    state.bInitialized = FALSE;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem) {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.libraries.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.libraries.erase(std::remove(c.libraries.begin(), c.libraries.end(), this), c.libraries.end());
}

HINSTANCE AfxGetInstanceHandle() {
    return ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.resourceSet ? c.resource : ::GetModuleHandleA(nullptr);
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.resource = hInstResource;
    c.resourceSet = true;
}

HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType) {
    // Called before the lock below is taken, since it locks the same mutex itself.
    HINSTANCE app = AfxGetResourceHandle();
    if (app && ::FindResourceA(app, lpszName, lpszType)) return app;
    // The handles are copied so that the searches run without the lock. With A joined before B,
    // the order is B, then A.
    std::vector<HMODULE> chain;
    {
        Chain& c = TheChain();
        std::lock_guard<std::mutex> lock(c.mutex);
        for (auto it = c.libraries.rbegin(); it != c.libraries.rend(); ++it)
            chain.push_back((*it)->m_hResource);
    }
    for (HMODULE h : chain)
        if (h && ::FindResourceA(h, lpszName, lpszType)) return h;
    // Nothing was found, so a caller that needs to know must look the resource up again, as
    // CDialog does.
    return app;
}

// The record is kept by reference and used again in the destructor, so it must outlive this
// object.
CAfxExtensionModuleStart::CAfxExtensionModuleStart(AFX_EXTENSION_MODULE& state,
                                                   const void* addressInLibrary)
    : m_state(state) {
    if (!AfxInitExtensionModule(state, ::QvltModuleFromAddress(addressInLibrary))) {
        AfxTrace("afx: an extension module could not start; its resources stay out of the "
                 "chain\n");
        return;
    }
    // Must follow AfxInitExtensionModule, because the constructor copies the module handles out of
    // the record.
    new CDynLinkLibrary(state); // owned by the chain until AfxTermExtensionModule
    m_bStarted = TRUE;
}

CAfxExtensionModuleStart::~CAfxExtensionModuleStart() {
    // After a failed start nothing joined the chain, so there is nothing to take out.
    if (m_bStarted) AfxTermExtensionModule(m_state);
}
