#include "hostapp/QVLTAdjust/TRVImageProc.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "hostapp/QVLTAdjust/PhotoMetadata.h"
#include "hostapp/QVLTAdjust/Trash.h"
#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"

using qvlt::host::BgrPicture;

namespace {

// Error codes shared with the large view.
constexpr int kOpenFailed = -2;
constexpr int kReadFailed = -3;
constexpr int kWriteFailed = -4;
constexpr int kReadOnly = -5;
constexpr int kMissing = -6;
constexpr int kLocked = -12;

// Photos above this size are not read into memory.
constexpr long long kMaxFileBytes = 1ll << 30;

std::string NativePath(const CString& path) {
    return qvlt::host::AnsiToUtf8(path.str());
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a whole photo; 0 or an error code.
int ReadPhoto(const std::string& path, std::string& data) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kMissing;
    if (st.st_size > kMaxFileBytes) return kReadFailed;
    if (access(path.c_str(), R_OK) != 0) return kOpenFailed;
    return qvlt::host::ReadWholeFile(path, data) ? 0 : kReadFailed;
}

// tjTransform operations by orientation code.
int TransformOp(int code) {
    switch (code) {
    case 2:
        return TJXOP_HFLIP;
    case 3:
        return TJXOP_ROT180;
    case 4:
        return TJXOP_VFLIP;
    case 5:
        return TJXOP_TRANSPOSE;
    case 6:
        return TJXOP_ROT90;
    case 7:
        return TJXOP_TRANSVERSE;
    case 8:
        return TJXOP_ROT270;
    default:
        return TJXOP_NONE;
    }
}

// A lossless transform of the whole JPEG, refused (false) when the picture
// has partial blocks at an edge the operation would move. The markers,
// Exif and XMP among them, are copied unchanged. A fresh handle each time:
// a handle keeps state from a failed call.
bool LosslessTransform(const std::string& in, int code, std::string& out) {
    if (in.size() > 0x7FFFFFFF) return false;
    tjhandle h = tjInitTransform();
    if (!h) return false;
    tjtransform xf{};
    xf.op = TransformOp(code);
    xf.options = TJXOPT_PERFECT;
    unsigned char* dst = nullptr;
    unsigned long dstSize = 0;
    const bool ok =
        tjTransform(h, reinterpret_cast<const unsigned char*>(in.data()),
                    static_cast<unsigned long>(in.size()), 1, &dst, &dstSize, &xf, 0) == 0;
    if (ok) out.assign(reinterpret_cast<char*>(dst), dstSize);
    tjFree(dst);
    tjDestroy(h);
    return ok;
}

bool Replace(const std::string& path, const std::string& data) {
    return qvlt::host::WriteFileAtomically(path, data);
}

} // namespace

// ---- statics -------------------------------------------------------------------

ITRVImageProc::~ITRVImageProc() = default;

BOOL ITRVImageProc::IsReadOnly(const CString& strPathName) {
    const std::string path = NativePath(strPathName);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FALSE;
    // The permission bits decide even for a user the system lets write
    // anyway, as the read-only attribute does.
    if ((st.st_mode & 0222) == 0) return TRUE;
    return access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS) ? TRUE : FALSE;
}

BOOL ITRVImageProc::IsLocked(const CString& strPathName) {
    // Opening for writing with every share granted fails only when another
    // handle, in this process or another, denies writing or holds it.
    HANDLE h = CreateFileA(strPathName, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return FALSE;
    }
    const DWORD err = GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? TRUE : FALSE;
}

int ITRVImageProc::Delete(const CString& strPathName, int /*nFlags*/) {
    const std::string path = NativePath(strPathName);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return kMissing;
    if (IsLocked(strPathName)) return kLocked;
    switch (qvlt::host::MoveToTrash(path)) {
    case qvlt::host::TrashResult::Trashed:
    case qvlt::host::TrashResult::Removed:
        return 0;
    default:
        return kWriteFailed;
    }
}

ITRVImageProc* CTRVImageProcFactory::CreateImageProcessor() {
    return new CTRVImageProc();
}

void CTRVImageProcFactory::DeleteImageProcessor(ITRVImageProc** ppProc) {
    if (!ppProc) return;
    delete *ppProc;
    *ppProc = nullptr;
}

// ---- processor -------------------------------------------------------------------

CTRVImageProc::CTRVImageProc() = default;
CTRVImageProc::~CTRVImageProc() = default;

BOOL CTRVImageProc::Fail(int nError) {
    m_nError = nError;
    return FALSE;
}

bool CTRVImageProc::LoadJpeg(const std::string& jpeg) {
    m_nOrientation = qvlt::host::ReadOrientation(jpeg);
    if (m_nOrientation >= 2 && m_nOrientation <= 8) return qvlt::host::DecodeJpeg(jpeg, m_stored);
    // Seen as stored: decoded straight into the view bitmap, so that a large
    // photo is held once and never copied.
    return qvlt::host::DecodeJpegInto(jpeg, [this](int w, int h, int& pitch) -> uint8_t* {
        if (!m_dib.Create(w, h, 24)) return nullptr;
        m_stored.nWidth = w;
        m_stored.nHeight = h;
        pitch = m_dib.m_nStride;
        return m_dib.m_pPixels;
    });
}

bool CTRVImageProc::Load(const std::string& path, const std::string& data) {
    m_bLoaded = false;
    m_dib.Free();
    m_stored = BgrPicture{};
    m_format = FormatNone;
    m_nOrientation = 1;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data());
    bool ok = false;
    if (data.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        m_format = FormatJpeg;
        ok = LoadJpeg(data);
    } else if (data.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                                    (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42))) {
        m_format = FormatTiff;
        ok = qvlt::host::DecodeTiff(path, m_stored);
        m_nOrientation = qvlt::host::ReadOrientation(data);
    } else if (data.size() >= 2 && b[0] == 'B' && b[1] == 'M') {
        m_format = FormatBmp;
        ok = qvlt::host::DecodeBmp(data, m_stored);
    } else if (qvlt::host::IsKrw(data)) {
        m_format = FormatKrw;
        std::string preview;
        ok = qvlt::host::KrwPreview(data, preview) && LoadJpeg(preview);
    }
    if (!ok) {
        m_stored = BgrPicture{};
        m_dib.Free();
        return false;
    }
    if (!m_dib.m_pPixels) {
        const bool turned = m_nOrientation >= 2 && m_nOrientation <= 8;
        BgrPicture oriented;
        if (turned) oriented = qvlt::host::Orient(m_stored, m_nOrientation);
        const BgrPicture& seen = turned ? oriented : m_stored;
        if (!m_dib.Create(seen.nWidth, seen.nHeight, 24)) return false;
        const size_t row = static_cast<size_t>(seen.nWidth) * 3;
        for (int y = 0; y < seen.nHeight; ++y)
            memcpy(m_dib.m_pPixels + static_cast<size_t>(y) * m_dib.m_nStride,
                   seen.bytes.data() + static_cast<size_t>(y) * row, row);
    }
    // Only a BMP's rotation turns the stored pixels themselves; the other
    // formats keep just their size.
    if (m_format != FormatBmp) std::vector<uint8_t>().swap(m_stored.bytes);
    m_strPath = path;
    m_bLoaded = true;
    return true;
}

BOOL CTRVImageProc::Open(const CString& strPathName) {
    const std::string path = NativePath(strPathName);
    m_strPath = path;
    std::string data;
    if (int err = ReadPhoto(path, data)) {
        m_bLoaded = false;
        m_dib.Free();
        return Fail(err);
    }
    if (!Load(path, data)) return Fail(kOpenFailed);
    m_nError = 0;
    return TRUE;
}

int CTRVImageProc::CheckWritable() const {
    if (!m_bLoaded) return kOpenFailed;
    if (!Exists(m_strPath)) return kMissing;
    const CString ansi(qvlt::host::Utf8ToAnsi(m_strPath));
    if (IsReadOnly(ansi)) return kReadOnly;
    if (IsLocked(ansi)) return kLocked;
    return 0;
}

BOOL CTRVImageProc::RotateLeft(int) {
    return Rotate(8);
}
BOOL CTRVImageProc::RotateRight(int) {
    return Rotate(6);
}

// nTurn is the orientation code of the turn as seen: 6 right, 8 left.
BOOL CTRVImageProc::Rotate(int nTurn) {
    if (int err = CheckWritable()) return Fail(err);
    std::string data;
    if (int err = ReadPhoto(m_strPath, data)) return Fail(err);
    // What the stored pixels must go through to show the turned picture.
    const int wanted = qvlt::host::ComposeOrientation(m_nOrientation, nTurn);
    std::string out;
    switch (m_format) {
    case FormatJpeg: {
        std::string turned;
        if (LosslessTransform(data, wanted, turned)) {
            const bool swap = qvlt::host::SwapsAxes(wanted);
            const int w = swap ? m_stored.nHeight : m_stored.nWidth;
            const int h = swap ? m_stored.nWidth : m_stored.nHeight;
            if (!qvlt::host::AfterPhysicalRotation(turned, wanted, w, h)) return Fail(kWriteFailed);
            out.swap(turned);
        } else {
            // Partial blocks would be lost: record the turn instead.
            out = data;
            if (!qvlt::host::WriteOrientationInMemory(out, wanted)) return Fail(kWriteFailed);
        }
        break;
    }
    case FormatTiff:
        // The Orientation tag turns a TIFF without rewriting its strips.
        out = data;
        if (!qvlt::host::WriteOrientationInMemory(out, wanted)) return Fail(kWriteFailed);
        break;
    case FormatBmp:
        // BMP holds no metadata: the pixels themselves are turned (24-bit).
        out = qvlt::host::EncodeBmp(qvlt::host::Orient(m_stored, wanted));
        break;
    default:
        // The raw file's preview belongs to the camera's data; it is not
        // rewritten.
        return Fail(kWriteFailed);
    }
    if (!Replace(m_strPath, out)) return Fail(kWriteFailed);
    if (!Load(m_strPath, out)) return Fail(kReadFailed);
    m_nError = 0;
    return TRUE;
}

CDibBuffer* CTRVImageProc::GetImage(int) {
    return m_bLoaded && m_dib.m_pPixels ? &m_dib : nullptr;
}

BOOL CTRVImageProc::WriteComment(CString* pComment) {
    if (!pComment) return Fail(kWriteFailed);
    if (int err = CheckWritable()) return Fail(err);
    if (m_format != FormatJpeg && m_format != FormatTiff) return Fail(kWriteFailed);
    std::string data;
    if (int err = ReadPhoto(m_strPath, data)) return Fail(err);
    if (!qvlt::host::WriteCommentInMemory(data, qvlt::host::AnsiToUtf8(pComment->str())))
        return Fail(kWriteFailed);
    if (!Replace(m_strPath, data)) return Fail(kWriteFailed);
    m_nError = 0;
    return TRUE;
}

BOOL CTRVImageProc::ReadDateAndComment(SYSTEMTIME* pDate, CString* pComment) {
    if (m_strPath.empty()) return Fail(kOpenFailed);
    std::string data;
    if (int err = ReadPhoto(m_strPath, data)) return Fail(err);
    qvlt::host::PhotoFacts facts;
    std::string preview;
    bool ok = qvlt::host::KrwPreview(data, preview)
                  ? qvlt::host::ReadPhotoFactsFromMemory(preview, facts)
                  : qvlt::host::ReadPhotoFactsFromMemory(data, facts);
    // A picture exiv2 does not know (a BMP) still has an answer: no date,
    // no comment.
    if (!ok && !m_bLoaded) return Fail(kReadFailed);
    if (pDate) *pDate = facts.stShot;
    if (pComment) *pComment = qvlt::host::Utf8ToAnsi(facts.strComment);
    return TRUE;
}

BOOL CTRVImageProc::IsLoaded() {
    return m_bLoaded ? TRUE : FALSE;
}
BOOL CTRVImageProc::IsDrawable() {
    return m_bLoaded && m_dib.m_nWidth > 0 && m_dib.m_nHeight > 0;
}
void CTRVImageProc::SetError(int nError) {
    m_nError = nError;
}
int CTRVImageProc::GetError() {
    return m_nError;
}
