// Extension modules and the resource chain. A library of the framework keeps
// one AFX_EXTENSION_MODULE; its start puts a CDynLinkLibrary into the chain,
// so that dialog and bitmap loads find its resources after the
// application's own. There is no DllMain here: CAfxExtensionModuleStart
// runs the start from the library's static initialisation and the stop from
// its static destruction (its load and unload).
#pragma once

#include "afx/afxobject.h"

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
};

// Fills the record for the library hModule; FALSE for a null module.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Removes the library's CDynLinkLibrary objects from the chain and frees them.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// One library in the resource chain, from construction to destruction.
class CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    ~CDynLinkLibrary() override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
};

// The application's resources: the program itself unless set.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
HINSTANCE AfxGetInstanceHandle();
// The module whose resources hold (lpszName, lpszType): the application
// first, then every library in the chain, newest first; the application's
// when none does.
HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType);

// The start and stop of an extension module, as a namespace-scope object of
// the library: construction initialises the module from the library that
// holds `addressInLibrary` and joins the chain; destruction leaves it.
class CAfxExtensionModuleStart {
public:
    CAfxExtensionModuleStart(AFX_EXTENSION_MODULE& state, const void* addressInLibrary);
    ~CAfxExtensionModuleStart();
    BOOL Started() const { return m_bStarted; }
    CAfxExtensionModuleStart(const CAfxExtensionModuleStart&) = delete;
    CAfxExtensionModuleStart& operator=(const CAfxExtensionModuleStart&) = delete;

private:
    AFX_EXTENSION_MODULE& m_state;
    BOOL m_bStarted = FALSE;
};
