/*
 * Loads GRTIFF16.DLL at run time, resolves its entry points by name and turns the library's
 * statuses into the readers' thrown integers. Startup records load, lookup and initialisation
 * failures in m_nStatus without throwing, so that field has to be tested before a pointer is used;
 * only the information record's status goes through CheckStatus there. The destructor undoes just
 * the steps that succeeded.
 */
#include "module/readers/WideTiffLibrary.h"

#include "module/readerstream/ReaderStatus.h"

std::shared_ptr<CWideTiffLibrary> g_spWideTiffLibrary;

namespace {

template <class Pfn> void Resolve(HMODULE hModule, const char* pszName, Pfn& pfn, int& status) {
    // Through void (*)(): the entry points have their own signatures.
    pfn = reinterpret_cast<Pfn>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, pszName)));
    // The first recorded error stays: later failed lookups do not replace it.
    if (!pfn && status == 0) status = static_cast<int>(GetLastError());
}

} // namespace

CWideTiffLibrary::~CWideTiffLibrary() {
    // Exit has to run while the module is still loaded, since the pointer leads into it.
    if (m_bInitialised && m_pfnExit) m_pfnExit();
    if (m_hModule) FreeLibrary(m_hModule);
}

void CWideTiffLibrary::Startup() {
    m_hModule = LoadLibraryA("GRTIFF16.DLL");
    if (!m_hModule) {
        m_nStatus = static_cast<int>(GetLastError());
        if (m_nStatus == 0) m_nStatus = ERROR_MOD_NOT_FOUND;
        return;
    }
    Resolve(m_hModule, "GRTiff16Init", m_pfnInit, m_nStatus);
    Resolve(m_hModule, "GRTiff16Exit", m_pfnExit, m_nStatus);
    Resolve(m_hModule, "GRTiff16GetLibInfo", m_pfnGetLibInfo, m_nStatus);
    Resolve(m_hModule, "GRTiff16GetSize", m_pfnGetSize, m_nStatus);
    Resolve(m_hModule, "GRTiff16Open", m_pfnOpen, m_nStatus);
    Resolve(m_hModule, "GRTiff16Close", m_pfnClose, m_nStatus);
    Resolve(m_hModule, "GRTiff16IsTarget", m_pfnIsTarget, m_nStatus);
    Resolve(m_hModule, "GRTiff16ReadImage", m_pfnReadImage, m_nStatus);
    Resolve(m_hModule, "GRTiff16ReadImageEx", m_pfnReadImageEx, m_nStatus);
    Resolve(m_hModule, "GRTiff16ReadThumbnail", m_pfnReadThumbnail, m_nStatus);
    Resolve(m_hModule, "GRTiff16ReadThumbnailEx", m_pfnReadThumbnailEx, m_nStatus);
    Resolve(m_hModule, "GRTiff16ParseHeader", m_pfnParseHeader, m_nStatus);
    Resolve(m_hModule, "GRTiff16ParseExifHeader", m_pfnParseExifHeader, m_nStatus);
    Resolve(m_hModule, "GRTiff16QueryHeaderType", m_pfnQueryHeaderType, m_nStatus);
    Resolve(m_hModule, "GRTiff16QueryHeader", m_pfnQueryHeader, m_nStatus);
    Resolve(m_hModule, "GRTiff16QueryExifHeaderType", m_pfnQueryExifHeaderType, m_nStatus);
    Resolve(m_hModule, "GRTiff16QueryExifHeader", m_pfnQueryExifHeader, m_nStatus);
    // One recorded lookup error is enough to stop before initialisation; m_bInitialised stays
    // false and the destructor merely unloads the module.
    if (m_nStatus != 0) return;
    if (static_cast<uint16_t>(m_pfnInit()) != 0) {
        m_nStatus = -1;
        return;
    }
    // Set before the next call, which can throw: the destructor then still pairs the
    // initialisation with an exit.
    m_bInitialised = true;
    CheckStatus(m_pfnGetLibInfo(&m_libInfo));
}

void CWideTiffLibrary::CheckStatus(int16_t status) {
    switch (status) {
    case 0:
        return;
    case -2:
        throw READER_E_SYSTEM;
    case -1:
        throw READER_E_UNSUPPORTED;
    default:
        throw READER_E_DAMAGED;
    }
}
