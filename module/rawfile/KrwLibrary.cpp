/*
 * Implements the library's public calls on handles, which work only between KrwInitialize and
 * KrwTerminate. Opening creates a context that owns its stream and stores it in the handle;
 * closing deletes both and empties the handle. Contents are not examined on opening: the header is
 * read when a query first needs it, and the directory when the picture size is first asked for.
 * Each query checks the library state, then its arguments, then the handle, before it touches the
 * file.
 */
#include "module/rawfile/KrwLibrary.h"

#include "module/rawfile/KrwContext.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

bool g_bInitialised = false;

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;

// Accepted extensions, ended by an empty entry.
constexpr char kExtensions[][5] = {".KRW", ""};

constexpr KrwOpenMode kOpenShared{GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};
constexpr KrwOpenMode kOpenSharedNoDelete{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};

// The open context of a handle, or nullptr.
KrwContext* OpenContext(KrwHandle* pHandle) {
    // pHandle is dereferenced unchecked, so callers test it for null first.
    KrwContext* context = pHandle->pContext;
    return context && !context->bClosed ? context : nullptr;
}

char AnsiUpper(char c) {
    // Converts ASCII letters only, so the result doesn't depend on the locale.
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

} // namespace

KrwStatus KrwInitialize(const char* pszProfile) {
    // Initialisation is not counted: a second call fails, and one KrwTerminate ends it.
    if (g_bInitialised) return KRW_ERR_FAILED;
    // No profile is accepted; the argument has to be null.
    if (pszProfile) return KRW_ERR_PROFILE;
    g_bInitialised = true;
    return KRW_OK;
}

KrwStatus KrwTerminate() {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    g_bInitialised = false;
    return KRW_OK;
}

KrwStatus KrwGetVersion(int* pnMajor, int* pnMinor) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pnMajor || !pnMinor) return KRW_ERR_ARGUMENT;
    *pnMajor = kVersionMajor;
    *pnMinor = kVersionMinor;
    return KRW_OK;
}

KrwStatus KrwCheckExtension(const char* pszName) {
    if (!g_bInitialised || !pszName) return KRW_ERR_FAILED;
    const char* dot = std::strrchr(pszName, '.');
    // Only the part from the last dot counts: "a.b.krw" passes, ".krwx" is too long. A dot in a
    // folder name fails too, as the rest of the path makes the text longer than four.
    if (!dot || std::strlen(dot) > 4) return KRW_ERR_FILE;
    // Zero-filled, so comparing five bytes includes the terminator and ".KR" does not match
    // ".KRW".
    char upper[5] = {};
    for (int i = 0; i < 4 && dot[i]; ++i)
        upper[i] = AnsiUpper(dot[i]);
    for (int i = 0; kExtensions[i][0]; ++i) {
        if (std::memcmp(upper, kExtensions[i], 5) == 0) return KRW_OK;
    }
    return KRW_ERR_FILE;
}

KrwStatus KrwOpen(const char* pszName, KrwHandle* pHandle) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pszName || !pHandle) return KRW_ERR_ARGUMENT;
    // Cleared before the steps that can fail, so these leave an empty handle. A context still in
    // the handle is not closed here; the caller has to close it first.
    pHandle->pContext = nullptr;
    // Held by a smart pointer so that each early return below frees it.
    std::unique_ptr<KrwContext> context(KrwCreateContext());
    if (!context) return KRW_ERR_NOMEMORY;
    if (KrwStatus status = KrwCheckExtension(pszName); status != KRW_OK) return status;
    auto stream = std::unique_ptr<CKrwFileStream>(new (std::nothrow) CKrwFileStream);
    if (!stream) return KRW_ERR_NOMEMORY;
    context->mode = kOpenShared;
    if (stream->Attach(pszName, kOpenShared) != 0) {
        // Second try without delete sharing; mode ends up naming the sharing that worked.
        context->mode = kOpenSharedNoDelete;
        if (stream->Attach(pszName, kOpenSharedNoDelete) != 0) return KRW_ERR_FILE;
    }
    context->spStream = std::move(stream);
    // A new context starts as closed, and OpenContext refuses it until this is cleared.
    context->bClosed = false;
    pHandle->pContext = context.release();
    return KRW_OK;
}

// The stream is taken by value, so it is destroyed even when the call fails. There is no name,
// hence no extension check, and mode keeps its zero values.
KrwStatus KrwOpenStream(std::unique_ptr<CKrwStream> spStream, KrwHandle* pHandle) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!spStream || !pHandle) return KRW_ERR_ARGUMENT;
    pHandle->pContext = nullptr;
    KrwContext* context = KrwCreateContext();
    if (!context) return KRW_ERR_NOMEMORY;
    context->spStream = std::move(spStream);
    context->bClosed = false;
    pHandle->pContext = context;
    return KRW_OK;
}

KrwStatus KrwClose(KrwHandle* pHandle) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pHandle) return KRW_ERR_ARGUMENT;
    KrwContext* context = pHandle->pContext;
    if (!context) return KRW_ERR_NOCONTEXT;
    if (context->bClosed) return KRW_ERR_FAILED;
    // The stream is detached while the context still owns it; deleting the context then destroys
    // the stream.
    context->spStream->Detach();
    delete context;
    // A second close of this handle then returns KRW_ERR_NOCONTEXT instead of using freed memory.
    pHandle->pContext = nullptr;
    return KRW_OK;
}

KrwStatus KrwGetInfo(KrwHandle* pHandle, KrwInfo* pInfo) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pHandle || !pInfo) return KRW_ERR_ARGUMENT;
    KrwContext* context = OpenContext(pHandle);
    if (!context) return KRW_ERR_FAILED;
    // A foreign file with the right extension opens normally and is first reported here, as
    // KRW_ERR_NOTKRW.
    if (KrwStatus status = KrwReadHeader(*context); status != KRW_OK) return status;
    const KrwHeaderFields& h = context->header;
    std::memcpy(pInfo->szModel, h.szModel, sizeof pInfo->szModel);
    std::memcpy(pInfo->abExtra1, h.abExtra1, 2);
    std::memcpy(pInfo->abExtra2, h.abExtra2, 2);
    std::memcpy(pInfo->adwParams, h.adwNumbers + KRW_NUM_PARAMS, sizeof pInfo->adwParams);
    // The buffer size KrwReadPreview needs.
    pInfo->dwPreviewLength = h.adwNumbers[KRW_NUM_PREVIEW_LENGTH];
    pInfo->dwSensorExtra = h.adwNumbers[KRW_NUM_SENSOR_EXTRA];
    // 0 for minor version 0, whose header has no extension.
    pInfo->dwExtension = h.adwNumbers[KRW_NUM_EXTENSION_INFO];
    return KRW_OK;
}

KrwStatus KrwGetHeader(KrwHandle* pHandle, KrwHeaderRecord* pHeader) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pHandle || !pHeader) return KRW_ERR_ARGUMENT;
    KrwContext* context = OpenContext(pHandle);
    if (!context) return KRW_ERR_FAILED;
    if (KrwStatus status = KrwReadHeader(*context); status != KRW_OK) return status;
    const KrwHeaderFields& h = context->header;
    std::memcpy(pHeader->achMagic, h.achMagic, 8);
    std::memcpy(pHeader->achMajor, h.achMajor, 2);
    std::memcpy(pHeader->achMinor, h.achMinor, 2);
    std::memcpy(pHeader->achCamera, h.achCamera, 8);
    std::memcpy(pHeader->szModel, h.szModel, 32);
    std::memcpy(pHeader->abExtra1, h.abExtra1, 2);
    std::memcpy(pHeader->abExtra2, h.abExtra2, 2);
    // Numbers are already in host order, unlike the raw text fields above.
    std::memcpy(pHeader->adwNumbers, h.adwNumbers, sizeof pHeader->adwNumbers);
    return KRW_OK;
}

KrwStatus KrwReadPreview(KrwHandle* pHandle, void* pBuffer) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pHandle || !pBuffer) return KRW_ERR_ARGUMENT;
    KrwContext* context = OpenContext(pHandle);
    if (!context) return KRW_ERR_FAILED;
    return KrwReadPreviewBytes(*context, pBuffer);
}

KrwStatus KrwGetPictureSize(KrwHandle* pHandle, void* pBuffer) {
    if (!g_bInitialised) return KRW_ERR_FAILED;
    if (!pHandle || !pBuffer) return KRW_ERR_ARGUMENT;
    KrwContext* context = OpenContext(pHandle);
    if (!context) return KRW_ERR_FAILED;
    // From here on a failure leaves zeros in the buffer; the earlier returns leave it untouched.
    std::memset(pBuffer, 0, KRW_PICTURE_SIZE_BYTES);
    if (!context->bDirectoryRead) {
        // Drops values an earlier, failed directory read may have left.
        KrwResetRawParameters(context->raw);
        // Every cause, a foreign file included, is reported as KRW_ERR_FAILED.
        if (KrwReadDirectory(*context) != KRW_OK) return KRW_ERR_FAILED;
    }
    // The stored height is half the picture's: 600 gives 1200. Without a 0x111 entry both numbers
    // are 0 and the call still succeeds.
    const DWORD size[2] = {context->raw.wPictureWidth, DWORD(context->raw.wPictureBaseHeight) * 2};
    std::memcpy(pBuffer, size, sizeof size);
    return KRW_OK;
}
