// The COM library calls: per-thread initialisation and object creation over
// the in-process class registry. Classes join the registry through
// CoRegisterClassObject, which a library calls while it loads (see
// com/comobject.h); a class may also name the library that serves it, which
// CoCreateInstance loads on first use.
#pragma once

#include "com/unknwn.h"

#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_OBJNOTREG ((HRESULT)0x800401FBL)
#define CO_E_OBJISREG ((HRESULT)0x800401FCL)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum REGCLS : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
    REGCLS_MULTI_SEPARATE = 2,
};

// S_OK on the thread's first call, S_FALSE on a nested one (still to be
// balanced by CoUninitialize), RPC_E_CHANGED_MODE when the thread was
// initialised with the other concurrency model.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
HRESULT CoInitialize(LPVOID pvReserved);
void CoUninitialize();

// Creates an object of a registered in-process class. REGDB_E_CLASSNOTREG
// for a class nobody registered (or a context without CLSCTX_INPROC_SERVER);
// *ppv is null on every failure.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);
// The class object (usually its IClassFactory) of a registered class.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv);

// Registers a class object for the process; *lpdwRegister receives the cookie
// CoRevokeClassObject takes. CO_E_OBJISREG when the class is registered already.
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

// Names the library ("X.dll", found as LoadLibraryA finds it) that registers
// a class when it loads: the stand-in for a class's InprocServer32 entry. The
// library is loaded by the first creation of the class and stays loaded.
HRESULT QvltRegisterInprocServer(REFCLSID rclsid, LPCSTR pszLibrary);
