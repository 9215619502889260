// The 16-bit TIFF library, loaded at run time by its name and kept for the
// life of the module once it started.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

// The library's records, under the names its interface gives them (its entry
// points are called through pointers of exactly their own types).
extern "C" {
struct GRTIFF16_HANDLE {
    void* pContext;
};
// Picture description: words 1, 2 width and height; 3, 4 the thumbnail's.
struct GRTIFF16_INFO {
    uint32_t adwWords[5];
};
struct GRTIFF16_LIBINFO {
    uint32_t adwWords[5];
};
}
using WideTiffHandle = GRTIFF16_HANDLE;
using WideTiffInfo = GRTIFF16_INFO;

class CWideTiffLibrary {
public:
    using PfnStatus = int16_t (*)();
    using PfnLibInfo = int16_t (*)(GRTIFF16_LIBINFO* pInfo);
    using PfnOpen = int16_t (*)(const char* pszPath, WideTiffHandle* pHandle);
    using PfnClose = int16_t (*)(WideTiffHandle* pHandle);
    using PfnIsTarget = int16_t (*)(WideTiffHandle* pHandle, WideTiffInfo* pInfo);
    using PfnRead = int16_t (*)(WideTiffHandle* pHandle, void* pBuffer, uint32_t* pcbBuffer);
    using PfnAny = void (*)();

    CWideTiffLibrary() = default;
    // Exits the library when it was initialised, then unloads it.
    ~CWideTiffLibrary();
    CWideTiffLibrary(const CWideTiffLibrary&) = delete;
    CWideTiffLibrary& operator=(const CWideTiffLibrary&) = delete;

    // Loads the library, resolves its entry points, initialises it and reads
    // its information record. Sets m_nStatus; throws when the information
    // record's status says so (CheckStatus).
    void Startup();

    // Library status rule: 0 passes; -2 throws -1, -1 throws -5000, anything
    // else -5001.
    static void CheckStatus(int16_t status);

    int m_nStatus = 0; // 0 usable; a system error; -1 initialisation failed
    PfnStatus m_pfnInit = nullptr;
    PfnStatus m_pfnExit = nullptr;
    PfnLibInfo m_pfnGetLibInfo = nullptr;
    PfnAny m_pfnGetSize = nullptr;
    PfnOpen m_pfnOpen = nullptr;
    PfnClose m_pfnClose = nullptr;
    PfnIsTarget m_pfnIsTarget = nullptr;
    PfnRead m_pfnReadImage = nullptr;
    PfnAny m_pfnReadImageEx = nullptr;
    PfnRead m_pfnReadThumbnail = nullptr;
    PfnAny m_pfnReadThumbnailEx = nullptr;
    PfnAny m_pfnParseHeader = nullptr;
    PfnAny m_pfnParseExifHeader = nullptr;
    PfnAny m_pfnQueryHeaderType = nullptr;
    PfnAny m_pfnQueryHeader = nullptr;
    PfnAny m_pfnQueryExifHeaderType = nullptr;
    PfnAny m_pfnQueryExifHeader = nullptr;
    HMODULE m_hModule = nullptr;
    bool m_bInitialised = false;
    GRTIFF16_LIBINFO m_libInfo = {};
};

// The process's library; null until a wide TIFF needed it or after its
// start-up failed.
extern std::shared_ptr<CWideTiffLibrary> g_spWideTiffLibrary;
